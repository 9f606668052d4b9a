// "Unit.xml" refreshed through "UnitOut.xml": write, flush, rename.
#include "shell/unitrefresh.h"

#include <ce/files.h>
#include <ce/process.h>

#include "shell/xmlparser.h"
#include "shell/xmlwriter.h"

namespace {

std::u16string BesideProgram(const char16_t* name) {
  WCHAR module[256] = {};
  const DWORD n = GetModuleFileNameW(nullptr, module, 255);
  std::u16string path(module, n < 256 ? n : 255);
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string(name) : path.substr(0, slash + 1) + name;
}

// The written bytes reach the disk before the rename makes them the file.
bool FlushToDisk(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FlushFileBuffers(h) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace

bool UnitFileTransform(const std::u16string& input, const std::u16string& output,
                       const UnitRefreshContext& context) {
  CUnitDescription doc;
  {
    CXmlFileStream in;
    if (!in.Open(input.c_str(), u"r")) return false;
    XmlParser parser;
    parser.SetContentHandler(&doc);
    // A damaged file keeps its content: rewriting it would keep only the
    // part read before the fault.
    if (!parser.Parse(&in)) return false;
  }
  // A plain stream: the ANSI code page, no byte-order mark.
  CXmlFileStream out;
  if (!out.Open(output.c_str(), u"w")) return false;
  XmlWriterHost host;
  host.SetStream(&out);
  doc.RefreshVersions(context.versions);
  const bool written = doc.Write(&host.Writer(), context.facts);
  const bool closed = out.Close();
  return written && closed && FlushToDisk(output);
}

void UnitFileRefresh(const UnitRefreshContext& context) {
  const std::u16string input = BesideProgram(u"Unit.xml");
  const std::u16string output = BesideProgram(u"UnitOut.xml");
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(input.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  FindClose(find);
  if (context.readUnit) context.readUnit(input);
  if (UnitFileTransform(input, output, context)) {
    const DWORD attributes = GetFileAttributesW(input.c_str());
    if (attributes != 0xFFFFFFFFu && (attributes & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(input.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (context.beforeReplace) context.beforeReplace();
    // One rename: the old file stays whole until the new one takes its name.
    DeleteAndRenameFile(input.c_str(), output.c_str());
  }
  if (context.writeIdFiles) context.writeIdFiles();
}
