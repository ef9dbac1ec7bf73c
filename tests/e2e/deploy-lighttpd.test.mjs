// The suite installed and served by lighttpd.
import { deployTests } from './lib/deploy-flow.mjs';

deployTests('lighttpd');
