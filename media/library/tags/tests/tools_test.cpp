// Outside tools as oracles: ffprobe accepts the files the builders write,
// and tagdump agrees with ffprobe and mutagen on files that lame, sox,
// oggenc and ffmpeg write. Each check skips without its tool.
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tagtestsupport.h"

using namespace tagtest;

namespace {

using Fields = std::map<std::string, std::string>;

// Cuts each line at its first '=', so a value may hold further ones: with prefix "TAG:", the line
// "TAG:Title=a=b" gives key "title" and value "a=b". Lines without '=' or without the prefix are
// dropped, and a key that comes twice keeps its last value.
Fields KeyValues(const std::string& text, const std::string& prefix = "") {
  Fields out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, prefix.size(), prefix) != 0) continue;
    // Neither prefix in use, "" or "TAG:", holds a '=', so in a line that passed the test the '='
    // lies at or after the prefix's end and this length can't wrap below zero.
    std::string key = line.substr(prefix.size(), eq - prefix.size());
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out[key] = line.substr(eq + 1);
  }
  return out;
}

// Makes one shell word of a path, spaces and dollar signs included. The path must hold no single
// quote, which would end the word early.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Parses the same output twice. The first pass keeps plain fields such as duration and stores tags
// as "tag:title"; the second strips the prefix, so title stands beside duration. A file ffprobe
// can't read leaves keys out, hence the count() checks in the tests.
Fields Probe(const std::filesystem::path& p) {
  const std::string out = RunCommand(
      "ffprobe -v error -show_entries format=duration:format_tags:stream=sample_rate "
      "-of default=noprint_wrappers=1 " +
      Quote(p) + " 2>/dev/null");
  Fields f = KeyValues(out);
  for (const auto& [k, v] : KeyValues(out, "TAG:")) f[k] = v;
  return f;
}

// The tool beside the tests' programs: TREK_SYSTEM_DIR under ctest, else
// the build's bin/ next to this program's folder.
std::string TagdumpPath() {
  if (const char* dir = std::getenv("TREK_SYSTEM_DIR")) return std::string(dir) + "/tagdump";
  // Starts from the running program, not the current folder: /build/tests/prog goes up to /build
  // and gives /build/bin/tagdump.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
          "tagdump")
      .string();
}

// Takes one file per call, since a second file's lines would overwrite the first one's keys. The
// tool prints no line for an empty text, so a missing title means an empty one.
Fields Tagdump(const std::filesystem::path& p) {
  return KeyValues(RunCommand(Quote(TagdumpPath()) + " " + Quote(p)));
}

// A missing interpreter and a missing module both give a non-zero status. The interpreter path is
// the one Mutagen() runs, so the answer holds for that call.
bool HaveMutagen() {
  return std::system("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") == 0;
}

// easy=True gives the tags the same names in different formats, each with a list of values of
// which the first is printed. The script goes to the shell inside double quotes, so it must hold
// no double quote, dollar sign or backtick. The length is cut to whole seconds.
Fields Mutagen(const std::filesystem::path& p) {
  const std::string script =
      "import mutagen,sys\n"
      "f=mutagen.File(sys.argv[1],easy=True)\n"
      "print('length=%d' % int(f.info.length))\n"
      "for k in ('title','artist','album'):\n"
      "  v=f.get(k)\n"
      "  if v: print('%s=%s' % (k, v[0]))\n";
  return KeyValues(
      RunCommand("/usr/bin/python3 -c \"" + script + "\" " + Quote(p) + " 2>/dev/null"));
}

}  // namespace

TEST(Tools, FfprobeAcceptsTheBuilderFiles) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe (ffmpeg)";
  DeviceRoot root;
  // The WAV title is built with an explicit length of 6, which puts its closing NUL into the INAM
  // chunk. In the MP3 tag, 32 zero bytes follow the title frame.
  struct Case {
    const char* name;
    Bytes file;
    const char* title;
    double duration;
  } cases[] = {
      {"b.mp3",
       Concat(
           {Id3v2(4, 0, Concat({TextFrame(4, "TIT2", "Built"), Bytes(32, 0)})), MpegFrames(383)}),
       "Built", 10.0},
      {"b.wav",
       Wave(8000, 1, 48000,
            Chunk("LIST", Concat({Str("INFO"), Chunk("INAM", Str(std::string("Built\0", 6)))}))),
       "Built", 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = root.Write(c.name, c.file);
    const Fields probe = Probe(p);
    // Must stop the test here, because at("duration") below throws for a missing key.
    ASSERT_TRUE(probe.count("duration")) << "ffprobe did not read the file";
    EXPECT_NEAR(std::atof(probe.at("duration").c_str()), c.duration, 0.1);
    EXPECT_EQ(probe.count("title") ? probe.at("title") : "", c.title);
    Fields ours = Tagdump(p);
    EXPECT_EQ(ours.count("title") ? ours.at("title") : "", c.title);
    // tagdump prints whole seconds, so the tolerance is a second here against 0.1 for ffprobe.
    EXPECT_NEAR(std::atoi(ours["duration"].c_str()), c.duration, 1.0);
  }
}

TEST(Tools, TagdumpAgreesWithFfprobeAndMutagen) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
  DeviceRoot root;
  const std::string dir = Quote(root.path());
  const std::string meta =
      "-metadata title='T one' -metadata artist='A two' -metadata album='B three' ";
  RunCommand(
      "cd " + dir +
      " && ffmpeg -v error -f lavfi -i sine=frequency=440:duration=9 -ac 2 -ar 44100 tone.wav");
  // These four come from ffmpeg, which the test requires; files of the other encoders join the
  // list only when their tool is there. All are made from the same 9 second tone.
  std::vector<std::string> files = {"ff.mp3", "ff.m4a", "ff.wav", "ff.wma"};
  RunCommand("cd " + dir + " && ffmpeg -v error -i tone.wav -c:a libmp3lame -b:a 160k " + meta +
             "ff.mp3");
  RunCommand("cd " + dir + " && ffmpeg -v error -i tone.wav -c:a aac -b:a 96k " + meta + "ff.m4a");
  RunCommand("cd " + dir + " && ffmpeg -v error -i tone.wav " + meta + "ff.wav");
  RunCommand("cd " + dir + " && ffmpeg -v error -i tone.wav -c:a wmav2 -b:a 128k " + meta +
             "ff.wma");
  if (HaveTool("lame")) {
    RunCommand(
        "cd " + dir +
        " && lame --quiet -b 128 --tt 'T one' --ta 'A two' --tl 'B three' tone.wav lame.mp3");
    files.push_back("lame.mp3");
  }
  if (HaveTool("oggenc")) {
    RunCommand("cd " + dir +
               " && oggenc -Q -t 'T one' -a 'A two' -l 'B three' -o enc.ogg tone.wav");
    files.push_back("enc.ogg");
  }
  if (HaveTool("sox")) {
    // sox is given no texts. Its file brings a second sample rate, 22050 beside 44100.
    RunCommand("cd " + dir + " && sox tone.wav -r 22050 sox.wav");
    files.push_back("sox.wav");
  }
  const bool mutagen = HaveMutagen();
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const auto p = root.path() / name;
    // The encoder commands' results aren't looked at, so a failed one shows up here as a missing
    // file.
    ASSERT_TRUE(std::filesystem::exists(p));
    Fields ours = Tagdump(p);
    const Fields probe = Probe(p);
    // A .wma file answers another status, yet its texts, duration and sample rate go through the
    // same ffprobe comparisons as the rest.
    EXPECT_EQ(ours["status"], name.ends_with(".wma") ? "7" : "0");
    // Only texts ffprobe itself reports are compared.
    for (const char* key : {"title", "artist", "album"})
      if (probe.count(key)) {
        EXPECT_EQ(ours[key], probe.at(key)) << key;
      }
    EXPECT_NEAR(std::atof(ours["duration"].c_str()), std::atof(probe.at("duration").c_str()), 1.0);
    // A printed rate of 0 is passed over. A missing line isn't: it reads as "" and fails the
    // comparison.
    if (ours["samplerate"] != "0") {
      EXPECT_EQ(ours["samplerate"], probe.at("sample_rate"));
    }
    // Leaves the mp3, m4a and ogg files for mutagen; the other two kinds are held against ffprobe
    // alone.
    if (mutagen && !name.ends_with(".wav") && !name.ends_with(".wma")) {
      Fields m = Mutagen(p);
      for (const char* key : {"title", "artist", "album"})
        if (m.count(key)) {
          EXPECT_EQ(ours[key], m.at(key)) << key;
        }
      EXPECT_NEAR(std::atof(ours["duration"].c_str()), std::atof(m["length"].c_str()), 1.0);
    }
  }
}

// oggenc puts a long comment packet over several pages; the fields after
// the long one are read from the later pages.
TEST(Tools, OggencLongCommentSpansPages) {
  if (!HaveTool("oggenc") || !HaveTool("sox")) GTEST_SKIP() << "needs oggenc and sox";
  DeviceRoot root;
  const std::string dir = Quote(root.path());
  RunCommand("cd " + dir + " && sox -n -r 22050 -c 1 -b 16 tone.wav synth 3 sine 440");
  // An Ogg page carries at most 255 * 255 = 65025 bytes, so 90000 characters can't fit on one
  // page.
  RunCommand("cd " + dir + " && oggenc -Q -c 'COMMENT=" + std::string(90000, 'x') +
             "' -t 'After the pages' -a 'Band' -l 'Album' -o long.ogg tone.wav");
  const auto p = root.path() / "long.ogg";
  ASSERT_TRUE(std::filesystem::exists(p));
  // Shows that the long comment really went into the file; without it the checks below would pass
  // and prove nothing about several pages.
  ASSERT_GT(std::filesystem::file_size(p), 90000u);
  Fields ours = Tagdump(p);
  EXPECT_EQ(ours["status"], "0");
  EXPECT_EQ(ours["title"], "After the pages");
  EXPECT_EQ(ours["artist"], "Band");
  EXPECT_EQ(ours["album"], "Album");
  EXPECT_NEAR(std::atof(ours["duration"].c_str()), 3.0, 1.0);
}
