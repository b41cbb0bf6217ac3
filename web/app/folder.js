// The current folder: the folder box's text, the start of every dialog and
// of folder search, remembered across starts.
import { folderInput } from './elements.js';

const LAST_FOLDER_KEY = 'velnor:last-folder';

export function getCurrentFolder() {
  const folder = String(folderInput.value ?? '').trim();
  return folder === '' ? null : folder;
}

export function setCurrentFolder(folder, remember = true) {
  const value = typeof folder === 'string' ? folder.trim() : '';
  folderInput.value = value;
  if (!remember || value === '') return;
  try {
    localStorage.setItem(LAST_FOLDER_KEY, value);
  } catch {
    // no storage: the field still works for this page
  }
}

export function restoreLastFolder() {
  let folder;
  try {
    folder = localStorage.getItem(LAST_FOLDER_KEY) ?? '';
  } catch {
    folder = '';
  }
  setCurrentFolder(folder, false);
}

export function rememberTypedFolder() {
  setCurrentFolder(folderInput.value, true);
}
