/*
 * Indexes the embedded files by path, picks the entry that answers a request and unpacks its
 * bytes. The table holds only views and pointers into the array it was built from, so that array
 * must outlive it, while decompress returns a string of its own.
 */
#include "assets/content_table.h"

#include <brotli/decode.h>

namespace vesmoro::assets {

ContentTable::ContentTable(std::span<const EmbeddedFile> files) {
  // emplace keeps the first entry when two files share a path.
  for (const auto& file : files) by_path_.emplace(file.path, &file);
}

const EmbeddedFile* ContentTable::find(std::string_view path) const {
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

// A request for "/settings" tries "/settings", then "/settings.html", then "/index.html".
const EmbeddedFile* ContentTable::resolve(std::string_view request_path) const {
  if (const auto* exact = find(request_path)) return exact;
  std::string with_html = std::string(request_path) + ".html";
  if (const auto* page = find(with_html)) return page;
  return find("/index.html");
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out;
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  const uint8_t* next_in = file.compressed;
  size_t available_in = file.compressed_size;
  // Preset so that the loop runs at least once. Each pass refills the 64 KiB buffer from its
  // start, while the decoder advances next_in and available_in itself.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buffer[64 * 1024];
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Truncated data ends the loop with a request for more input, which is not success, so the
  // partly filled output is dropped.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace vesmoro::assets
