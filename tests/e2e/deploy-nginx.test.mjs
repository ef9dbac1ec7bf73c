// The suite installed and served by nginx.
import { deployTests } from './lib/deploy-flow.mjs';

deployTests('nginx');
