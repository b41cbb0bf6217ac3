// The folder search's scope lists, skipped folder names and caps. The host
// holds its own copies (host/search/); a page test checks that they agree.
// Only the in-page search reads them; the host applies its own.

export const GREP_EXTENSIONS = {
  documents: ['.md', '.txt', '.csv', '.tsv', '.log', '.tex'],
  web: ['.html', '.htm', '.css', '.js'],
  config: ['.json', '.xml', '.yaml', '.yml', '.ini'],
  programming: ['.py', '.java', '.c', '.cpp', '.h', '.ps1', '.bat'],
};

export const MAX_HITS = 1000;
export const MAX_FILE_BYTES = 10 * 1024 * 1024;
export const SKIPPED_NAMES = new Set(['.git', 'node_modules', 'target']);
