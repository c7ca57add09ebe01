#include "platform/ftp_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/web_common.h"
#include "platform/web_request.h"

namespace plat {

namespace {

// A listing larger than this is refused rather than held in memory.
constexpr size_t kMaxListingBytes = 16u << 20;
constexpr size_t kMaxReplyText = 255;  // the reply area holds 256 bytes
constexpr size_t kMaxReplies = 64;

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

std::string EncodePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool ValidHost(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (c <= ' ' || c == 0x7f || std::strchr("/@?#[]\\", c)) return false;
  return true;
}

int ToLowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (ToLowerAscii(static_cast<unsigned char>(a[i])) != ToLowerAscii(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ParseU64(const std::string& text, uint64_t* value) {
  if (!AllDigits(text) || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool FileTimeFromFields(int year, int month, int day, int hour, int minute, int second, uint64_t* time) {
  if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60)
    return false;
  int64_t seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                    hour * 3600 + minute * 60 + second;
  *time = FtpUnixToFileTime(seconds);
  return true;
}

// "YYYYMMDDHHMMSS" with an optional fraction, as MLSD gives it (UTC).
bool ParseMlsdTime(const std::string& text, uint64_t* time) {
  std::string digits = text.substr(0, text.find('.'));
  if (digits.size() != 14 || !AllDigits(digits)) return false;
  auto field = [&](size_t at, size_t n) { return std::atoi(digits.substr(at, n).c_str()); };
  return FileTimeFromFields(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2), time);
}

int MonthNumber(const std::string& name) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (EqualsNoCase(name, kMonths[i])) return i + 1;
  return 0;
}

// The quoted folder of a "257" reply; doubled quotes stand for one.
bool ParsePwdReply(const std::string& text, std::string* folder) {
  size_t open = text.find('"');
  if (open == std::string::npos) return false;
  std::string out;
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      *folder = out;
      return !out.empty();
    }
  }
  return false;
}

uint32_t ErrorFromCurl(CURLcode code, int32_t reply_code) {
  switch (code) {
    case CURLE_OK: return kFtpErrorNone;
    case CURLE_COULDNT_RESOLVE_HOST: return kFtpErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kFtpErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return kFtpErrorTimeout;
    case CURLE_LOGIN_DENIED: return kFtpErrorIncorrectPassword;
    case CURLE_PEER_FAILED_VERIFICATION: return kFtpErrorInvalidCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED: return kFtpErrorSecureChannel;
    case CURLE_WRITE_ERROR: return kFtpErrorWriteFault;
    case CURLE_READ_ERROR: return kFtpErrorFileNotFound;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return kFtpErrorConnectionAborted;
    default: break;
  }
  return reply_code >= 400 ? kFtpErrorExtended : kFtpErrorInternal;
}

}  // namespace

struct FtpSession::Transfer {
  std::string path;  // absolute remote path
  bool nobody = false;
  std::vector<std::string> quote;
  FILE* upload = nullptr;
  curl_off_t upload_size = 0;
  FILE* download = nullptr;
  std::string* listing = nullptr;
  const char* custom = nullptr;
  std::vector<std::pair<int32_t, std::string>> replies;  // final reply lines, in order

  static size_t OnReply(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // "ddd text" closes a reply; "ddd-" lines continue it.
    if (line.size() >= 3 && AllDigits(line.substr(0, 3)) && (line.size() == 3 || line[3] == ' ') &&
        t->replies.size() < kMaxReplies) {
      if (line.size() > kMaxReplyText) line.resize(kMaxReplyText);
      t->replies.emplace_back(std::atoi(line.substr(0, 3).c_str()), line);
    }
    return n;
  }

  static size_t OnListing(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (t->listing->size() + n > kMaxListingBytes) return 0;
    t->listing->append(data, n);
    return n;
  }
};

FtpSession::~FtpSession() { Disconnect(); }

bool FtpSession::Fail(uint32_t error) {
  last_error_ = error;
  return false;
}

std::string FtpSession::AbsolutePath(const std::string& name) const {
  if (!name.empty() && name[0] == '/') return name;
  std::string base = cwd_.empty() ? "/" : cwd_;
  if (base.back() != '/') base += '/';
  return base + name;
}

bool FtpSession::Run(Transfer& t) {
  if (!easy_) return Fail(kFtpErrorNotConnected);
  CURL* e = easy_;
  // A reset keeps the open connection; only the options start afresh.
  Curl().easy_reset(e);
  WebApplyCommonOptions(e);
  std::string url = base_url_ + EncodePath(t.path);
  Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
  Curl().easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  Curl().easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  Curl().easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  long response_seconds = (WebGetSettings().stall_timeout_ms + 999) / 1000;
  Curl().easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, response_seconds < 1 ? 1L : response_seconds);
  if (!user_.empty()) {
    Curl().easy_setopt(e, CURLOPT_USERNAME, user_.c_str());
    Curl().easy_setopt(e, CURLOPT_PASSWORD, password_.c_str());
  }
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnReply);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_slist* quote = nullptr;
  for (const std::string& command : t.quote) quote = Curl().slist_append(quote, command.c_str());
  if (quote) Curl().easy_setopt(e, CURLOPT_QUOTE, quote);
  if (t.nobody) Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  if (t.upload) {
    Curl().easy_setopt(e, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(e, CURLOPT_READDATA, t.upload);
    Curl().easy_setopt(e, CURLOPT_INFILESIZE_LARGE, t.upload_size);
  }
  if (t.download) Curl().easy_setopt(e, CURLOPT_WRITEDATA, t.download);
  if (t.listing) {
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnListing);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
  }
  if (t.custom) Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.custom);

  CURLcode code = Curl().easy_perform(e);
  Curl().easy_setopt(e, CURLOPT_QUOTE, nullptr);
  Curl().slist_free_all(quote);

  // The reply to report is the refusal when there was one, else the last one.
  reply_code_ = 0;
  reply_text_.clear();
  for (const auto& reply : t.replies) {
    if (reply_code_ >= 400 && reply.first < 400) continue;
    reply_code_ = reply.first;
    reply_text_ = reply.second;
  }
  if (code == CURLE_OK) {
    last_error_ = kFtpErrorNone;
    return true;
  }
  return Fail(ErrorFromCurl(code, reply_code_));
}

bool FtpSession::Connect(const std::string& host, int port, const std::string& user, const std::string& password) {
  Disconnect();
  last_error_ = kFtpErrorNone;
  if (!ValidHost(host) || HasLineBreak(user) || HasLineBreak(password)) return Fail(kFtpErrorNameNotResolved);
  if (!WebGlobalInit()) return Fail(kFtpErrorInternal);
  easy_ = Curl().easy_init();
  if (!easy_) return Fail(kFtpErrorInternal);
  uint16_t wire_port = static_cast<uint16_t>(port);
  if (wire_port == 0) wire_port = 21;
  bool ipv6 = host.find(':') != std::string::npos;
  base_url_ = "ftp://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(wire_port) + "/";
  user_ = user;
  password_ = password;
  cwd_ = "/";
  Transfer login;
  login.path = "/";
  login.nobody = true;
  if (!Run(login)) {
    uint32_t error = last_error_;
    Disconnect();
    return Fail(error);
  }
  char* entry = nullptr;
  if (Curl().easy_getinfo(easy_, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry && !HasLineBreak(entry))
    cwd_ = entry;
  return true;
}

void FtpSession::Disconnect() {
  if (easy_) Curl().easy_cleanup(easy_);
  easy_ = nullptr;
  base_url_.clear();
  // The secret is overwritten before its memory goes back.
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
  user_.clear();
  cwd_ = "/";
}

// The commands run in the tracked folder, so relative names mean what they
// meant when that folder was entered.
bool FtpSession::Quote(const std::vector<std::string>& commands) {
  if (!easy_) return Fail(kFtpErrorNotConnected);
  Transfer t;
  t.path = "/";
  t.nobody = true;
  t.quote.push_back("CWD " + cwd_);
  for (const std::string& command : commands) {
    // A line break would smuggle a second command to the server.
    if (HasLineBreak(command)) return Fail(kFtpErrorInternal);
    t.quote.push_back(command);
  }
  bool ok = Run(t);
  if (ok) {
    for (const auto& reply : t.replies)
      if (reply.first == 257) ParsePwdReply(reply.second, &last_pwd_);
  }
  return ok;
}

bool FtpSession::PutFile(const std::string& local_path, const std::string& remote_name) {
  if (!easy_) return Fail(kFtpErrorNotConnected);
  if (HasLineBreak(remote_name)) return Fail(kFtpErrorInternal);
  FILE* in = std::fopen(local_path.c_str(), "rb");
  if (!in) return Fail(kFtpErrorFileNotFound);
  Transfer t;
  t.path = AbsolutePath(remote_name);
  t.upload = in;
  if (std::fseek(in, 0, SEEK_END) == 0) t.upload_size = std::ftell(in);
  std::rewind(in);
  bool ok = Run(t);
  std::fclose(in);
  return ok;
}

bool FtpSession::GetFile(const std::string& remote_name, const std::string& local_path) {
  if (!easy_) return Fail(kFtpErrorNotConnected);
  if (HasLineBreak(remote_name) || local_path.empty()) return Fail(kFtpErrorInternal);
  std::string temp = local_path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(kFtpErrorWriteFault);
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    unlink(temp.c_str());
    return Fail(kFtpErrorWriteFault);
  }
  Transfer t;
  t.path = AbsolutePath(remote_name);
  t.download = out;
  bool ok = Run(t);
  bool written = std::fclose(out) == 0;
  if (ok && written && std::rename(temp.c_str(), local_path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return ok ? Fail(kFtpErrorWriteFault) : false;
}

bool FtpSession::DeleteFile(const std::string& name) { return Quote({"DELE " + name}); }

bool FtpSession::RenameFile(const std::string& old_name, const std::string& new_name) {
  return Quote({"RNFR " + old_name, "RNTO " + new_name});
}

bool FtpSession::MakeDirectory(const std::string& name) { return Quote({"MKD " + name}); }

bool FtpSession::RemoveDirectory(const std::string& name) { return Quote({"RMD " + name}); }

bool FtpSession::ChangeDirectory(const std::string& name) {
  last_pwd_.clear();
  if (!Quote({"CWD " + name, "PWD"})) return false;
  cwd_ = last_pwd_.empty() ? AbsolutePath(name) : last_pwd_;
  return true;
}

bool FtpSession::GetCurrentDirectory(std::string* folder) {
  last_pwd_.clear();
  if (!Quote({"PWD"})) return false;
  if (last_pwd_.empty()) return Fail(kFtpErrorExtended);
  cwd_ = last_pwd_;
  if (folder) *folder = cwd_;
  return true;
}

bool FtpSession::List(const std::string& folder, std::vector<FtpEntry>* entries) {
  if (!easy_) return Fail(kFtpErrorNotConnected);
  if (HasLineBreak(folder)) return Fail(kFtpErrorInternal);
  std::string path = AbsolutePath(folder);
  if (path.back() != '/') path += '/';
  std::string listing;
  Transfer t;
  t.path = path;
  t.listing = &listing;
  t.custom = "MLSD";
  bool machine = Run(t);
  if (!machine) {
    // Servers without MLSD answer 500, 502 or 504: fall back to the Unix listing.
    if (reply_code_ != 500 && reply_code_ != 502 && reply_code_ != 504) return false;
    listing.clear();
    Transfer plain;
    plain.path = path;
    plain.listing = &listing;
    if (!Run(plain)) return false;
  }
  entries->clear();
  time_t now = time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FtpEntry entry;
    bool parsed = machine ? FtpParseMlsdLine(line, &entry) : FtpParseListLine(line, utc.tm_year + 1900, &entry);
    if (parsed) entries->push_back(std::move(entry));
    start = end + 1;
  }
  return true;
}

uint64_t FtpUnixToFileTime(int64_t seconds) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
  int64_t since_1601 = seconds + kSecondsFrom1601To1970;
  return since_1601 <= 0 ? 0 : static_cast<uint64_t>(since_1601) * 10000000ULL;
}

bool FtpParseMlsdLine(const std::string& line, FtpEntry* entry) {
  size_t space = line.find(' ');
  if (space == std::string::npos || space + 1 >= line.size()) return false;
  FtpEntry out;
  out.name = line.substr(space + 1);
  if (out.name == "." || out.name == ".." || HasLineBreak(out.name)) return false;
  std::string facts = line.substr(0, space);
  bool typed = false;
  size_t at = 0;
  while (at < facts.size()) {
    size_t end = facts.find(';', at);
    if (end == std::string::npos) end = facts.size();
    std::string fact = facts.substr(at, end - at);
    at = end + 1;
    size_t eq = fact.find('=');
    if (eq == std::string::npos) continue;
    std::string key = fact.substr(0, eq);
    std::string value = fact.substr(eq + 1);
    if (EqualsNoCase(key, "type")) {
      if (EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir")) return false;
      out.directory = EqualsNoCase(value, "dir");
      typed = true;
    } else if (EqualsNoCase(key, "size")) {
      if (!ParseU64(value, &out.size)) return false;
    } else if (EqualsNoCase(key, "modify")) {
      ParseMlsdTime(value, &out.write_time);
    } else if (EqualsNoCase(key, "create")) {
      ParseMlsdTime(value, &out.creation_time);
    }
  }
  if (!typed) return false;
  *entry = std::move(out);
  return true;
}

// "-rw-r--r-- 1 owner group 1234 Mar 05 12:34 name": the size is the number in
// front of the month, the name everything after the time or year.
bool FtpParseListLine(const std::string& line, int current_year, FtpEntry* entry) {
  if (line.size() < 10) return false;
  char kind = line[0];
  if (kind != '-' && kind != 'd' && kind != 'l') return false;
  struct Token {
    size_t at;
    std::string text;
  };
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size() && tokens.size() < 9) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    tokens.push_back({start, line.substr(start, i - start)});
  }
  for (size_t m = 3; m + 2 < tokens.size(); ++m) {
    int month = MonthNumber(tokens[m].text);
    if (!month || !AllDigits(tokens[m - 1].text) || !AllDigits(tokens[m + 1].text)) continue;
    const std::string& when = tokens[m + 2].text;
    int year = current_year, hour = 0, minute = 0;
    if (when.size() == 5 && when[2] == ':' && AllDigits(when.substr(0, 2)) && AllDigits(when.substr(3))) {
      hour = std::atoi(when.substr(0, 2).c_str());
      minute = std::atoi(when.substr(3).c_str());
    } else if (when.size() == 4 && AllDigits(when)) {
      year = std::atoi(when.c_str());
    } else {
      continue;
    }
    size_t name_at = tokens[m + 2].at + when.size();
    while (name_at < line.size() && line[name_at] == ' ') ++name_at;
    if (name_at >= line.size()) return false;
    FtpEntry out;
    out.name = line.substr(name_at);
    if (kind == 'l') {
      size_t arrow = out.name.find(" -> ");
      if (arrow != std::string::npos) out.name.resize(arrow);
    }
    if (out.name.empty() || out.name == "." || out.name == "..") return false;
    if (!ParseU64(tokens[m - 1].text, &out.size)) return false;
    out.directory = kind == 'd';
    FileTimeFromFields(year, month, std::atoi(tokens[m + 1].text.c_str()), hour, minute, 0, &out.write_time);
    *entry = std::move(out);
    return true;
  }
  return false;
}

}  // namespace plat
