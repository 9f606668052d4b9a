// Map source configuration: classification, languages, override links and
// the resolution into layer entries.
#include "kx/maps/mapsource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/filehooks.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kx/maps/mapset.h"
#include "kx/vfs.h"

namespace {

constexpr const char* kLanguageSection = "LANGUAGE2MAPINI";
constexpr const char* kMapRefSection = "ADD_MAPS_REF";
// "add_maps.cfg" is read whole up to this many bytes.
constexpr uint32_t kMapListFileBytes = 999;

const kxFileHooks_t& hooks() { return kxActiveFileHooks(); }

bool inImage(const char* image, const char* member, char* out) {
  return ImagePath::Build(image, member, out, kxInImagePathSize);
}

bool exists(const char* path) { return hooks().Exists && hooks().Exists(path) != 0; }

// A configuration file in either of its forms: the ini text or the
// scrambled ".dat" that ConfigFile prefers.
bool configExists(const char* path) {
  if (exists(path)) return true;
  const size_t n = std::strlen(path);
  if (n < 4) return false;
  std::string dat(path, n - 4);
  dat += ".dat";
  return exists(dat.c_str());
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWith(const char* path, size_t n, const char* ext) {
  const char* e = path + n - 3;
  return lower(e[0]) == ext[0] && lower(e[1]) == ext[1] && lower(e[2]) == ext[2];
}

// The shared text buffer of the map set, or a buffer of the same least size.
struct TextBuffer {
  char own[kxCMapSet::kMinTextBufferBytes];
  char* data = own;
  uint32_t size = sizeof(own);
  TextBuffer() {
    if (kxCMapSet* set = kxCMapSet::Current()) {
      data = set->TextBuffer();
      size = set->TextBufferBytes();
    }
  }
};

// A file name read from a map file, kept only when it stays inside its
// image or folder and fits a path part.
bool usableName(const char* name) {
  return kxIsContainedName(name) && std::strlen(name) < kxMaxPath;
}

// The part of a path before its last '.' (the whole path without one).
size_t stemLength(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot ? static_cast<size_t>(dot - path) : std::strlen(path);
}

}  // namespace

// ---------------------------------------------------------------- entries

kxLayerFileEntry_t& kxLayerFileEntry_t::operator=(const kxLayerFileEntry_t& o) {
  if (this == &o) return *this;
  fileName.AssignCrt(o.fileName);
  directory.AssignCrt(o.directory);
  imagePath.AssignCrt(o.imagePath);
  index = o.index;
  owner = o.owner;
  return *this;
}

kxLayerFileEntry_t::~kxLayerFileEntry_t() {
  fileName.ReleaseCrt();
  directory.ReleaseCrt();
  imagePath.ReleaseCrt();
}

// ---------------------------------------------------------------- sources

kxMapSource_t& kxMapSource_t::operator=(const kxMapSource_t& o) {
  if (this == &o) return *this;
  first = o.first;
  last = o.last;
  kind = o.kind;
  mapList = o.mapList;
  path.AssignCrt(o.path);
  owner = o.owner;
  languages = o.languages;
  return *this;
}

kxMapSource_t::~kxMapSource_t() { path.ReleaseCrt(); }

int32_t kxMapSource_t::GetLayerCount() {
  if (owner) owner->Resolve();
  if (first == kxNoLayerIndex || last == kxNoLayerIndex || last < first) return 0;
  return last - first + 1;
}

kxLayerFileEntry_t* kxMapSource_t::GetLayer(int32_t i) {
  if (i < 0 || i >= GetLayerCount() || !owner) return nullptr;
  const int32_t at = first + i;
  return at < owner->GetEntryCount() ? owner->GetEntry(at) : nullptr;
}

uint16_t kxMapSource_t::GetFirstLayer() {
  if (owner) owner->Resolve();
  return first;
}

// ---------------------------------------------------------------- configuration

kxCMapSourceConfig::kxCMapSourceConfig() { m_currentPath.AssignCStrCrt(""); }

kxCMapSourceConfig& kxCMapSourceConfig::operator=(const kxCMapSourceConfig& o) {
  if (this == &o) return *this;
  m_entries = o.m_entries;
  m_sources = o.m_sources;
  m_currentPath.AssignCrt(o.m_currentPath);
  // The file being read belongs to the configuration reading it: a copy
  // that took the pointer would free it a second time.
  m_openFile = nullptr;
  m_language = o.m_language;
  m_trafficPresent = o.m_trafficPresent;
  m_trafficPath.AssignCrt(o.m_trafficPath);
  m_resolved = o.m_resolved;
  m_extraPaths = o.m_extraPaths;
  repoint();
  return *this;
}

kxCMapSourceConfig::~kxCMapSourceConfig() {
  delete m_openFile;
  m_openFile = nullptr;
  m_currentPath.ReleaseCrt();
  m_trafficPath.ReleaseCrt();
  m_entries.Clear();
  m_sources.Clear();
}

void kxCMapSourceConfig::repoint() {
  for (int32_t i = 0; i < m_entries.GetCount(); ++i) m_entries[i].owner = this;
  for (int32_t i = 0; i < m_sources.GetCount(); ++i) m_sources[i].owner = this;
}

int32_t kxCMapSourceConfig::KindOf(const char* path) {
  if (!path) return 0;
  const size_t n = std::strlen(path);
  if (n < 5) return 0;
  static const struct {
    const char* ext;
    int32_t kind;
  } kKinds[] = {{"ini", 1}, {"imi", 2}, {"mgi", 1}, {"dat", 1}, {"poi", 3},
                {"lgt", 4}, {"trf", 5}, {"htr", 6}, {"cic", 8}};
  for (const auto& k : kKinds)
    if (endsWith(path, n, k.ext)) return k.kind;
  return 0;
}

void kxCMapSourceConfig::readLanguages(kxMapSource_t& s) {
  s.languages.Clear();
  bool read = false;
  if (!s.mapList) {
    char path[kxInImagePathSize];
    ConfigFile file;
    kxStringPairList pairs;
    if (inImage(s.path.c_str(), s.kind == 1 ? "base_map.ini" : "add_maps.ini", path) &&
        exists(path) && file.Open(path) && file.ReadSection(kLanguageSection, pairs)) {
      read = true;
      for (int32_t i = 0; i < pairs.GetCount(); ++i)
        s.languages.Add(static_cast<int32_t>(std::strtol(pairs[i].key.c_str(), nullptr, 10)));
    }
  }
  if (!read) s.languages.Add(kxDefaultLanguage);
}

bool kxCMapSourceConfig::AddSource(const char* path) {
  if (m_resolved) return false;
  kxMapSource_t s;
  s.kind = KindOf(path);
  if (s.kind == 0) return false;
  s.path.AssignCStrCrt(path);
  s.owner = this;
  const size_t n = std::strlen(path);
  s.mapList = endsWith(path, n, "ini");
  readLanguages(s);

  if (m_sources.GetCount() > 0 && s.kind == 1) {
    if (m_sources[0].kind != 1) return m_sources.Add(s);
    m_sources[0].kind = 2;
  } else if (m_sources.GetCount() == 0 && s.kind == 2) {
    s.kind = 1;
    return m_sources.Add(s);
  }
  if (s.kind == 5) {
    char marker[kxInImagePathSize];
    const bool usable =
        m_trafficPath.IsEmpty() && inImage(path, "tr_img.ini", marker) && exists(marker);
    m_trafficPath.AssignCStrCrt(path);
    m_trafficPresent = usable;
    return usable;
  }
  if (s.kind == 6) return m_extraPaths.Add(kxCrtString(path));
  return m_sources.Add(s);
}

bool kxCMapSourceConfig::AgreeLanguage() {
  int32_t agreed = kxDefaultLanguage;
  for (int32_t i = 0; i < m_sources.GetCount(); ++i) {
    const kxTArray<int32_t>& l = m_sources[i].languages;
    if (l.GetCount() > 1) return false;
    const int32_t language = l.GetCount() == 1 ? l[0] : kxDefaultLanguage;
    if (i > 0 && language != agreed) return false;
    agreed = language;
  }
  if (!m_resolved) m_language = agreed;
  return true;
}

int32_t kxCMapSourceConfig::GetEntryCount() {
  Resolve();
  return m_entries.GetCount();
}

kxLayerFileEntry_t* kxCMapSourceConfig::GetEntry(int32_t i) {
  Resolve();
  return i >= 0 && i < m_entries.GetCount() ? &m_entries[i] : nullptr;
}

kxMapSource_t* kxCMapSourceConfig::FindSourceOfLayer(int32_t index) {
  Resolve();
  for (int32_t i = 0; i < m_sources.GetCount(); ++i) {
    kxMapSource_t& s = m_sources[i];
    if (s.first != kxNoLayerIndex && s.last != kxNoLayerIndex && s.first <= index &&
        index <= s.last)
      return &s;
  }
  return nullptr;
}

bool kxCMapSourceConfig::addEntry(const char* fileName, const char* directory,
                                  const char* imagePath) {
  // Entry indexes are 16-bit and 0xFFFF means "none": the list stops short
  // of it rather than wrap.
  if (m_entries.GetCount() >= kxNoLayerIndex) return false;
  kxLayerFileEntry_t e;
  e.fileName.AssignCStrCrt(fileName);
  e.directory.AssignCStrCrt(directory);
  e.imagePath.AssignCStrCrt(imagePath);
  e.index = static_cast<uint16_t>(m_entries.GetCount());
  e.owner = this;
  return m_entries.Add(e);
}

void kxCMapSourceConfig::linkOverrides() {
  for (int32_t i = 0; i < m_sources.GetCount();) {
    const kxMapSource_t& o = m_sources[i];
    if (o.kind != 8) {
      ++i;
      continue;
    }
    const char* op = o.path.c_str();
    const size_t stem = stemLength(op);
    for (int32_t j = 0; j < m_sources.GetCount(); ++j) {
      const char* sp = m_sources[j].path.c_str();
      if (j == i || m_sources[j].kind == 8 || stemLength(sp) != stem ||
          std::strncmp(sp, op, stem) != 0)
        continue;
      CVFileSystem::Instance()->LinkByPath(sp, op, true);
    }
    m_sources.RemoveAt(i);
  }
}

void kxCMapSourceConfig::resolveMapList(kxMapSource_t& s) {
  const char* iniPath = s.path.c_str();
  ConfigFile* file = new (std::nothrow) ConfigFile();
  if (!file) return;
  m_openFile = file;
  m_currentPath.AssignCStrCrt(iniPath);
  if (file->Open(iniPath)) {
    TextBuffer text;
    char key[16];
    int32_t count = 0;
    for (;; ++count) {
      std::snprintf(key, sizeof(key), "%d", count);
      if (file->GetString(kMapRefSection, key, "", text.data, text.size) <= 0 || !text.data[0])
        break;
    }
    if (m_entries.GetCount() == 0 || count == 0) {
      const kxFileHooks_t& h = hooks();
      const uint16_t first = static_cast<uint16_t>(m_entries.GetCount());
      char dir[kxInImagePathSize], name[kxInImagePathSize];
      auto split = [&](const char* p) {
        const char* d = h.GetDirectory ? h.GetDirectory(p) : nullptr;
        std::snprintf(dir, sizeof(dir), "%s", d ? d : "");
        const char* f = h.GetFileName ? h.GetFileName(p) : nullptr;
        std::snprintf(name, sizeof(name), "%s", f ? f : "");
      };
      split(iniPath);
      bool added = addEntry(name, dir, "");
      char iniDir[kxInImagePathSize];
      std::snprintf(iniDir, sizeof(iniDir), "%s", dir);
      for (int32_t i = 0; added && i < count; ++i) {
        std::snprintf(key, sizeof(key), "%d", i);
        file->GetString(kMapRefSection, key, "", text.data, text.size);
        const char* v = text.data;
        std::string full;
        if (std::strlen(v) >= 2 && v[1] == ':') {
          // A drive path names a device path under the device root.
          const char* rest = v + 2;
          if (rest[0] != '\\' && rest[0] != '/') continue;
          full = rest;
        } else {
          if (v[0] == '\\') ++v;
          if (!usableName(v)) continue;
          full = std::string(iniDir) + v;
        }
        if (full.size() > kxMaxPath) continue;
        split(full.c_str());
        added = addEntry(name, dir, "");
      }
      if (m_entries.GetCount() > first) {
        s.first = first;
        s.last = static_cast<uint16_t>(m_entries.GetCount() - 1);
      }
    }
  }
  delete file;
  m_openFile = nullptr;
  m_currentPath.AssignCStrCrt("");
}

void kxCMapSourceConfig::resolveImage(kxMapSource_t& s) {
  const char* image = s.path.c_str();
  s.first = static_cast<uint16_t>(m_entries.GetCount() < kxNoLayerIndex ? m_entries.GetCount()
                                                                        : kxNoLayerIndex);
  const uint16_t first = s.first;
  char path[kxInImagePathSize];
  char language[16];
  std::snprintf(language, sizeof(language), "%d", m_language);
  TextBuffer text;
  text.data[0] = 0;

  if (!inImage(image, "lay_info.ini", path)) return;
  if (exists(path)) {
    if (m_entries.GetCount() > 0) return;  // a base map only comes first
    ConfigFile file;
    std::snprintf(text.data, text.size, "lay_info.ini");
    if (inImage(image, "base_map.ini", path) && configExists(path) && file.Open(path))
      file.GetString(kLanguageSection, language, "lay_info.ini", text.data, text.size);
    if (usableName(text.data)) addEntry(text.data, "", image);
  } else {
    ConfigFile file;
    bool haveIni = inImage(image, "add_maps.ini", path) && configExists(path) && file.Open(path);
    if (haveIni) file.GetString(kLanguageSection, language, "", text.data, text.size);
    if (!text.data[0]) {
      kxCEngineFile cfg;
      if (inImage(image, "add_maps.cfg", path) && exists(path) &&
          kxCEngineFile::Register(path, &cfg) && kxCEngineFile::Open(&cfg)) {
        const int32_t size = kxCEngineFile::Seek(&cfg, 2, 0);
        uint32_t n = size > 0 ? static_cast<uint32_t>(size) : 0;
        if (n > kMapListFileBytes) n = kMapListFileBytes;
        if (n > text.size - 1) n = text.size - 1;
        if (n == 0 || kxCEngineFile::ReadAtExact(&cfg, 0, 0, n, text.data) != int32_t(n)) n = 0;
        text.data[n] = 0;
        text.data[std::strcspn(text.data, "\r\n")] = 0;
        kxCEngineFile::Close(&cfg);
      } else if (haveIni) {
        kxStringPairList pairs;
        if (file.ReadSection(kLanguageSection, pairs) && pairs.GetCount() > 0)
          std::snprintf(text.data, text.size, "%s", pairs[0].value.c_str());
      }
    }
    kxCTokenizer words(text.data, " \t\r\n");
    words.SkipDelimiters();
    const char* countWord = words.NextToken();
    int32_t n = countWord ? static_cast<int32_t>(std::strtol(countWord, nullptr, 10)) : 0;
    // One growth for the whole list: a word takes at least two characters.
    const int32_t room = kxNoLayerIndex - m_entries.GetCount();
    const int32_t most =
        static_cast<int32_t>((words.cursor ? std::strlen(words.cursor) : 0) / 2 + 1);
    if (n > 0) m_entries.Reserve(m_entries.GetCount() + std::min({n, room, most}));
    for (int32_t i = 0; i < n; ++i) {
      words.SkipDelimiters();
      const char* w = words.NextToken();
      if (!w || !*w) break;
      if (usableName(w) && !addEntry(w, "", image)) break;
    }
  }
  if (m_entries.GetCount() > first) s.last = static_cast<uint16_t>(m_entries.GetCount() - 1);
}

void kxCMapSourceConfig::Resolve() {
  if (m_resolved) return;
  m_resolved = true;
  linkOverrides();
  for (int32_t i = 0; i < m_sources.GetCount(); ++i) {
    if (m_sources[i].mapList)
      resolveMapList(m_sources[i]);
    else
      resolveImage(m_sources[i]);
  }
}
