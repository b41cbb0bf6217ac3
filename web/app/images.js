// Image markup (being filled in).
export function parseImageLength(value) { return ''; }
export function parseImageSize(option) { return null; }
export function parseImageTarget(target) { return { source: String(target).trim(), width: '', height: '' }; }
export function buildImageStyle(width, height) { return ''; }
export function isUnsafeImageSource(source) { return false; }
export function renderImage(alt, target) { return ''; }
// placeholder until image resolving lands
export async function renderImages(element) {}
