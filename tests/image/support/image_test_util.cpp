#include "tests/image/support/image_test_util.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/test_support.h"

namespace imgtest {

std::vector<int> Decoded::At(uint32_t x, uint32_t y) const {
  const uint8_t* p = image.pixels + y * image.pitch + x * (image.pitch / image.width);
  std::vector<int> v;
  for (uint32_t i = 0; i < image.pitch / image.width; ++i) v.push_back(p[i]);
  return v;
}

void DecodeBytes(Decoded* out, Reader reader, const Bytes& data) {
  Bytes copy = data;
  if (copy.empty()) copy.push_back(0);  // a memory File needs one byte; the size says 0 then
  File file;
  if (!file.OpenMemory(copy.data(), static_cast<uint32_t>(data.empty() ? 1 : data.size()), 0, false)) return;
  out->ok = reader(&out->image, &file);
}

void DecodeFile(Decoded* out, Reader reader, const std::string& path) {
  File file;
  if (!file.Open(path.c_str(), "rb", true)) return;
  out->ok = reader(&out->image, &file);
}

void Put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void Put16(Bytes& b, uint32_t v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
void PutText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

bool HaveTool(const std::string& name) { return kt::RunCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

std::string Capture(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  return pclose(pipe) == 0 ? text : "";
}

bool SaveToFile(bool (*writer)(const TextureIOImage*, File*), const TextureIOImage& image, const std::string& path) {
  File file;
  if (!file.Open(path.c_str(), "wb")) return false;
  bool ok = writer(&image, &file);
  file.Close();
  return ok;
}

namespace {
// The next header token of a netpbm file, skipping comments.
std::string Token(const Bytes& d, size_t* at) {
  std::string t;
  while (*at < d.size()) {
    char c = static_cast<char>(d[*at]);
    if (c == '#') {
      while (*at < d.size() && d[*at] != '\n') ++*at;
    } else if (isspace(static_cast<unsigned char>(c))) {
      ++*at;
      if (!t.empty()) return t;
    } else {
      t += c;
      ++*at;
    }
  }
  return t;
}
}  // namespace

bool ReadPnm(const std::string& path, Pnm* out) {
  Bytes d = ReadAll(path);
  size_t at = 0;
  std::string magic = Token(d, &at);
  if (magic == "P6" || magic == "P5") {
    out->width = std::stoul(Token(d, &at));
    out->height = std::stoul(Token(d, &at));
    if (Token(d, &at) != "255") return false;
    out->channels = magic == "P6" ? 3 : 1;
  } else if (magic == "P7") {
    for (std::string t = Token(d, &at); t != "ENDHDR" && !t.empty(); t = Token(d, &at)) {
      if (t == "WIDTH") out->width = std::stoul(Token(d, &at));
      if (t == "HEIGHT") out->height = std::stoul(Token(d, &at));
      if (t == "DEPTH") out->channels = std::stoul(Token(d, &at));
      if (t == "MAXVAL" && Token(d, &at) != "255") return false;
    }
  } else {
    return false;
  }
  size_t size = size_t{out->width} * out->height * out->channels;
  if (d.size() < at + size) return false;
  out->pixels.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + size));
  return true;
}

}  // namespace imgtest
