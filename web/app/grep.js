// placeholder until folder search lands
export function openGrepDialog() {}
export function closeGrepDialog() {}
export function runFolderSearch() {}
export function updateGrepScope() {}
