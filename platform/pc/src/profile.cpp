// The ini editor behind WritePrivateProfileStringW.
#include "ce/profile.h"

#include <ce/codepage.h>
#include <ce/files.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto la = static_cast<unsigned char>(a[i]), lb = static_cast<unsigned char>(b[i]);
    if (std::tolower(la) != std::tolower(lb)) return false;
  }
  return true;
}

// The section a "[name]" line opens, or false for any other line.
bool SectionOf(const std::string& line, std::string* name) {
  const std::string t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trimmed(t.substr(1, close - 1));
  return true;
}

// The key of a "key=value" line, or false.
bool KeyOf(const std::string& line, std::string* key) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trimmed(line.substr(0, eq));
  return true;
}

}  // namespace

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host;
  if (!ce::resolve_device_path(file, host)) return FALSE;
  const std::string wantSection = Trimmed(ce::to_ansi(section));
  const std::string wantKey = key ? Trimmed(ce::to_ansi(key)) : std::string();

  std::vector<std::string> lines;
  bool existed = false;
  {
    std::ifstream in(host, std::ios::binary);
    existed = static_cast<bool>(in);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  if (!existed && !(key && value)) return TRUE;  // nothing to delete

  // The section's lines: [begin, end), begin at its header; npos when absent.
  size_t begin = std::string::npos, end = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (!SectionOf(lines[i], &name)) continue;
    if (begin != std::string::npos) {
      end = i;
      break;
    }
    if (SameName(name, wantSection)) begin = i;
  }

  if (!key) {
    if (begin == std::string::npos) return TRUE;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    size_t found = std::string::npos, lastEntry = begin;
    for (size_t i = begin == std::string::npos ? lines.size() : begin + 1; i < end; ++i) {
      if (Trimmed(lines[i]).empty()) continue;
      lastEntry = i;
      std::string name;
      if (found == std::string::npos && KeyOf(lines[i], &name) && SameName(name, wantKey))
        found = i;
    }
    const std::string entry = value ? wantKey + "=" + ce::to_ansi(value) : std::string();
    if (!value) {
      if (found == std::string::npos) return TRUE;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
    } else if (found != std::string::npos) {
      lines[found] = entry;
    } else if (begin != std::string::npos) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastEntry) + 1, entry);
    } else {
      lines.push_back("[" + wantSection + "]");
      lines.push_back(entry);
    }
  }

  // Through a temporary file and a rename: a failed write keeps the old file.
  const std::string temp = host + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
  }
  if (std::rename(temp.c_str(), host.c_str()) != 0) {
    std::remove(temp.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
