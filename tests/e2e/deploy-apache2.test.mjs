// The suite installed and served by apache2.
import { deployTests } from './lib/deploy-flow.mjs';

deployTests('apache2');
