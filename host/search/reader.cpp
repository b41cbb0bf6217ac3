/*
 * Turns one FileJob into SearchHits. The whole file is read into the searcher's kept buffer and
 * passed over when it is too large. Outside plain mode it is also passed over when its bytes
 * cannot match. Otherwise it is decoded, scanned line by line, and each line hit becomes a hit
 * carrying both path texts and the trimmed line.
 */
#include "host/search/reader.hpp"

#include "host/platform/paths.hpp"
#include "host/search/sink.hpp"
#include "text/file_text.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

int FileSearcher::search(const FileJob& job, std::vector<SearchHit>& out, std::size_t max_hits) {
  // A job not marked regular yields no hits and never ends the walk.
  if (!job.regular) return 0;
  int error = 0;
  switch (platform::read_regular_file(job.path, kSearchMaxFileSize, bytes_, &error)) {
    case platform::ReadStatus::ok:
      break;
    case platform::ReadStatus::too_large:
      return 0;
    case platform::ReadStatus::failed:
      // A denied or vanished file gives 0 and is passed over; only an is_walk_failure errno comes
      // back, and the caller turns it into a stop.
      return platform::is_walk_failure(error) ? error : 0;
  }
  // Most files cannot match at all; they need no decoding or text test.
  if (!plain_ && !matcher_.may_match_bytes({reinterpret_cast<const char*>(bytes_.data.get()), bytes_.size}))
    return 0;
  text::FileText t = text::decode_file_text({bytes_.data.get(), bytes_.size}, scratch_);
  // A rejected decoding gives no hits, even when the prefilter passed.
  if (t.decoding == text::FileDecoding::rejected) return 0;
  lines_.clear();
  if (plain_)
    matcher_.scan_plain(t.text, lines_, max_hits);
  else
    matcher_.scan(t.text, lines_, max_hits);
  if (lines_.empty()) return 0;
  // Path texts are converted only for files with hits, once per file, and then copied into each of
  // its hits.
  std::string path = platform::path_to_text(job.path);
  std::string relative = platform::path_to_text(job.relative);
  for (const LineHit& h : lines_)
    out.push_back(SearchHit{path, relative, h.line, h.column, std::string(text::trim_white_space(h.text))});
  return 0;
}

}  // namespace velnor::host
