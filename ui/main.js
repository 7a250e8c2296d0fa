// Entry module of the page: the style sheet and the start-up routine.
import './style.css';
import { startUp } from './startup.js';

document.addEventListener('DOMContentLoaded', startUp);
