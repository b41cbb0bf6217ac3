// placeholder until start-up lands
import { render, setMode } from './shell.js';
export function initializeApp() { render(); setMode('viewer'); }
export function startNewDocument() {}
export function openManual() {}
