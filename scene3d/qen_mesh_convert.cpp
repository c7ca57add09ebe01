// STL and RAW files become an in-memory MSH image read by the MSH reader:
// one default material, one face group, flat normals and white vertices.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_mesh.h"

namespace {

struct StlFacet {
  Vec3 normal;
  Vec3 corner[3];
};

bool ReadWhole(const QEN_String& folder, const QEN_String& file, std::vector<uint8_t>* out) {
  File* f = FileSystemOpen(folder, file);
  if (!f) return false;
  const bool ok = ReadModelFile(f, out);
  FileSystemClose(f);
  return ok;
}

// Text lines of at most 256 characters, line ends stripped.
std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r' && line.size() < 256) {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ContainsNoCase(const std::string& line, const char* word) {
  const size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= line.size(); ++i)
    if (strncasecmp(line.c_str() + i, word, n) == 0) return true;
  return false;
}

size_t FindNoCase(const std::string& line, const char* word) {
  const size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= line.size(); ++i)
    if (strncasecmp(line.c_str() + i, word, n) == 0) return i + n;
  return std::string::npos;
}

// Three numbers separated by spaces, from a character position of the line.
void ReadTextFloats3(const std::string& line, size_t cursor, float* x, float* y, float* z) {
  float* out[3] = {x, y, z};
  for (float* v : out) {
    while (cursor < line.size() && line[cursor] == ' ') ++cursor;
    std::string token;
    while (cursor < line.size() && line[cursor] != ' ') {
      if (token.size() < 63) token += line[cursor];
      ++cursor;
    }
    *v = static_cast<float>(std::atof(token.c_str()));
  }
}

bool IsText(const std::string& line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) >= 0x80 || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) return false;
  return true;
}

bool IsAsciiStl(const std::vector<std::string>& lines) {
  if (lines.empty() || !IsText(lines[0]) || !ContainsNoCase(lines[0], "solid")) return false;
  for (size_t i = 1; i < lines.size(); ++i)
    if (ContainsNoCase(lines[i], "facet normal")) return true;
  return false;
}

void PutI32(std::vector<uint8_t>& b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
void PutF32(std::vector<uint8_t>& b, float v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}

// The image is sized by the facets stored, never by a count the file claims.
std::vector<uint8_t> BuildImage(const std::vector<StlFacet>& facets, const char* material) {
  std::vector<uint8_t> b;
  const int32_t corners = static_cast<int32_t>(facets.size() * 3);
  b.reserve(facets.size() * 124 + 4096);
  PutI32(b, 0), PutI32(b, 52), PutI32(b, 0), PutI32(b, 1);
  b.insert(b.end(), material, material + std::strlen(material) + 1);
  PutI32(b, 0), PutI32(b, 0);
  for (int i = 0; i < 8; ++i) b.push_back(0);
  PutI32(b, corners);
  for (const StlFacet& f : facets)
    for (const Vec3& p : f.corner) {
      PutF32(b, p.x), PutF32(b, p.y), PutF32(b, p.z);
      PutF32(b, f.normal.x), PutF32(b, f.normal.y), PutF32(b, f.normal.z);
      PutF32(b, 1.0f), PutF32(b, 1.0f), PutF32(b, 1.0f);
    }
  PutI32(b, static_cast<int32_t>(facets.size()));
  for (int32_t i = 0; i < static_cast<int32_t>(facets.size()); ++i)
    PutI32(b, 3 * i), PutI32(b, 3 * i + 1), PutI32(b, 3 * i + 2), PutI32(b, 1);
  PutI32(b, 1), PutI32(b, 1), PutI32(b, corners);
  for (int32_t i = 0; i < corners; ++i) PutI32(b, i);
  PutI32(b, corners);
  for (int32_t i = 0; i < corners; ++i) PutI32(b, i);
  PutI32(b, 0);
  return b;
}

}  // namespace

bool QEN_Mesh::ConvertSTL(const QEN_String& folder, const QEN_String& file, std::vector<uint8_t>* image) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(folder, file, &bytes)) return false;
  std::vector<StlFacet> facets;
  const std::vector<std::string> lines = Lines(bytes);
  if (IsAsciiStl(lines)) {
    size_t counted = 0;
    for (size_t i = 1; i < lines.size(); ++i) counted += ContainsNoCase(lines[i], "facet normal");
    size_t i = 1;
    while (i < lines.size() && facets.size() < counted) {
      const std::string& line = lines[i++];
      if (ContainsNoCase(line, "endsolid")) break;
      StlFacet f;
      const size_t at = FindNoCase(line, "facet normal");
      if (at != std::string::npos) ReadTextFloats3(line, at + 1, &f.normal.x, &f.normal.y, &f.normal.z);
      ++i;  // outer loop
      for (Vec3& c : f.corner) {
        const std::string empty;
        const std::string& vertex = i < lines.size() ? lines[i] : empty;
        ++i;
        const size_t v = FindNoCase(vertex, "vertex");
        if (v != std::string::npos) ReadTextFloats3(vertex, v + 1, &c.x, &c.y, &c.z);
      }
      i += 2;  // end loop, end facet
      facets.push_back(f);
    }
  } else {
    uint32_t count = 0;
    if (bytes.size() >= 84) std::memcpy(&count, &bytes[80], 4);
    // A count the bytes cannot hold is cut to the records present.
    const size_t present = bytes.size() >= 84 ? (bytes.size() - 84) / 50 : 0;
    if (count > present) count = static_cast<uint32_t>(present);
    facets.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
      float v[12];
      std::memcpy(v, &bytes[84 + static_cast<size_t>(k) * 50], 48);
      facets[k].normal = Vec3(v[0], v[1], v[2]);
      for (int c = 0; c < 3; ++c) facets[k].corner[c] = Vec3(v[3 + c * 3], v[4 + c * 3], v[5 + c * 3]);
    }
  }
  *image = BuildImage(facets, "stl-def-mat");
  return true;
}

bool QEN_Mesh::ConvertRAW(const QEN_String& folder, const QEN_String& file, std::vector<uint8_t>* image) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(folder, file, &bytes)) return false;
  std::vector<StlFacet> facets;
  for (const std::string& line : Lines(bytes)) {
    std::vector<std::string> tokens(1);
    for (char c : line) {
      if (c == ' ')
        tokens.emplace_back();
      else
        tokens.back() += c;
    }
    if (tokens.size() < 9) continue;
    StlFacet f;
    float v[9];
    for (int k = 0; k < 9; ++k) v[k] = static_cast<float>(std::atof(tokens[static_cast<size_t>(k)].c_str()));
    for (int c = 0; c < 3; ++c) f.corner[c] = Vec3(v[c * 3], v[c * 3 + 1], v[c * 3 + 2]);
    const Vec3 a(f.corner[1].x - f.corner[0].x, f.corner[1].y - f.corner[0].y, f.corner[1].z - f.corner[0].z);
    const Vec3 b(f.corner[2].x - f.corner[0].x, f.corner[2].y - f.corner[0].y, f.corner[2].z - f.corner[0].z);
    Vec3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) n = Vec3(n.x / len, n.y / len, n.z / len);
    f.normal = n;
    facets.push_back(f);
  }
  *image = BuildImage(facets, "raw-def-mat");
  return true;
}
