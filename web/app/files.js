// placeholder until opening/saving lands
export function openFileFromCurrentFolder() {}
export function chooseCurrentFolderFromDialog() {}
export function saveFile() {}
export function openFile() {}
export function chooseCurrentFolder() {}
export function rememberTypedFolder() {}
export function allowFileDrop(event) { event.preventDefault(); }
export function openDroppedFile(event) { event.preventDefault(); }
