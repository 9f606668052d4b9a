// The image-engine context: made empty when the camera opens and gone when
// it closes; its teardown writing dirty items back through their handlers
// by their data ownership, telling of released items, shutting the
// handlers down, and freeing the image, stream and memory block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camapp/capture.h"
#include "camapp/imgcontext.h"
#include "hostfixture.h"
#include "media/imgcodec.h"
#include "media/imgtype.h"

namespace {

using namespace camapp;

std::vector<std::string> g_log;

void Released(uintptr_t own, uint32_t key, uint16_t flags) {
  g_log.push_back("released " + std::to_string(own) + " " + std::to_string(key) + " " +
                  std::to_string(flags));
}
uintptr_t OpenWrite(uintptr_t own, uint32_t key, int32_t mode, uintptr_t) {
  g_log.push_back("open " + std::to_string(own) + " " + std::to_string(key) + " " +
                  std::to_string(mode));
  return key == 13 ? 0 : 0x100 + key;  // item 13 cannot be opened
}
void CloseItem(uintptr_t own, uint32_t key, uintptr_t handle) {
  g_log.push_back("close " + std::to_string(own) + " " + std::to_string(key) + " " +
                  std::to_string(handle));
}
int32_t WriteItem(uintptr_t own, uint32_t key, uintptr_t, int32_t, uintptr_t data, uint32_t size) {
  g_log.push_back("write " + std::to_string(own) + " " + std::to_string(key) + " " +
                  std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
void FreeData(uintptr_t own, uint32_t key) {
  g_log.push_back("free " + std::to_string(own) + " " + std::to_string(key));
}
void Shutdown(uintptr_t own) { g_log.push_back("shutdown " + std::to_string(own)); }
void BlockRelease(ImgMemBlock* b) {
  g_log.push_back("block");
  std::free(b);
}

uintptr_t Text(const char* s) {
  char* p = static_cast<char*>(std::malloc(8));
  std::strncpy(p, s, 8);
  return reinterpret_cast<uintptr_t>(p);
}

ImgCacheHandler* Handler(uintptr_t own, uint16_t ownership) {
  auto* h = static_cast<ImgCacheHandler*>(std::calloc(1, sizeof(ImgCacheHandler)));
  *h = ImgCacheHandler{own,        ownership,  &Released, &OpenWrite,
                       &CloseItem, &WriteItem, &FreeData, &Shutdown};
  return h;
}

TEST(ImgEngineContext, MadeAndTakenBackOnceEach) {
  EXPECT_EQ(ImgEngineContextCreate(nullptr), 2);
  EXPECT_EQ(ImgEngineContextDestroy(nullptr), 2);
  SysCompMgr* m = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &m), 0);
  EXPECT_EQ(ImgEngineContextDestroy(m), 2) << "none stored";
  ASSERT_EQ(ImgEngineContextCreate(m), 0);
  ImgEngineContext* c = ImgEngineContextGet(m);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cache, nullptr);
  EXPECT_EQ(ImgEngineContextDestroy(m), 0);
  EXPECT_EQ(ImgEngineContextGet(m), nullptr);
  EXPECT_EQ(ImgEngineContextDestroy(m), 2) << "the second finds none";
  SysCompMgrDestroy(m);
}

TEST(ImgEngineContext, TeardownWritesBackByOwnershipThenShutsTheHandlersDown) {
  g_log.clear();
  SysCompMgr* m = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &m), 0);
  ASSERT_EQ(ImgEngineContextCreate(m), 0);
  ImgEngineContext* c = ImgEngineContextGet(m);
  auto* cache = static_cast<ImgItemCache*>(std::calloc(1, sizeof(ImgItemCache)));
  cache->handlers[0] = Handler(1, 2);  // the cache frees the data
  cache->handlers[1] = Handler(2, 0);  // the handler frees it
  cache->handlers[3] = Handler(4, 1);  // the handler frees it when writing is refused
  cache->pages[1] = static_cast<ImgCachePage*>(std::calloc(1, sizeof(ImgCachePage)));
  ImgCacheEntry* e = cache->pages[1]->entries;
  e[0] = {10, kItemDirty, 0, Text("ten"), 3, 0};
  e[1] = {11, kItemDirty | kItemKeep, 0, Text("eleven"), 6, 0};
  e[2] = {12, kItemDirty, 1, 0, 0, 0};
  e[3] = {13, kItemDirty, 0, Text("x"), 1, 0};
  e[4] = {14, 1, 0, 0, 0, 0x55};  // held elsewhere: not told
  e[5] = {0, 1, 0, 0, 0, 0};      // no key: not told
  e[7] = {15, kItemDirty | kItemKeep, 3, 0, 0, 0};
  c->cache = cache;
  // A grid image whose tiles sit in the cache's first page.
  cache->pages[0] = static_cast<ImgCachePage*>(std::calloc(1, sizeof(ImgCachePage)));
  cache->pages[0]->entries[0] = {20, 1, 0, 0, 0, 0};
  cache->pages[0]->entries[1] = {21, 1, 1, 0, 0, 0};
  auto* image = static_cast<ImgCurrentImage*>(std::calloc(1, sizeof(ImgCurrentImage)));
  image->cache = cache;
  image->columns = 2;
  image->rows = 1;
  image->grid = static_cast<ImgTile*>(std::calloc(2, sizeof(ImgTile)));
  image->grid[0].entry = &cache->pages[0]->entries[0];
  image->grid[1].entry = &cache->pages[0]->entries[1];
  c->image = image;
  c->stream = SysMemFileOpen(nullptr, 64);
  c->block = static_cast<ImgMemBlock*>(std::calloc(1, sizeof(ImgMemBlock) + 16));
  c->block->release = &BlockRelease;
  ASSERT_EQ(ImgEngineContextDestroy(m), 0);
  const std::vector<std::string> want = {
      // The image first: its tiles dropped.
      "released 1 20 1",
      "released 2 21 1",
      // Then the cache page by page.
      "open 1 10 2",
      "write 1 10 ten",
      "close 1 10 266",
      "released 1 10 4",
      "released 1 11 0",  // kept: nothing written
      "free 2 12",        // the handler's own data
      "released 2 12 4",
      "open 1 13 2",  // refused: nothing written
      "released 1 13 0",
      "free 4 15",  // kept, and the handler's to free
      "released 4 15 0",
      "shutdown 1",
      "shutdown 2",
      "shutdown 4",
      "block",
  };
  EXPECT_EQ(g_log, want);
  EXPECT_EQ(ImgEngineContextGet(m), nullptr);
  SysCompMgrDestroy(m);
}

class CameraContext : public camtest::HostTest {};

TEST_F(CameraContext, TheCameraKeepsAnEmptyContextWhileItRuns) {
  DefaultLibrary();
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  SysCompMgr* m = CameraComponentManager();
  ASSERT_NE(m, nullptr);
  ImgEngineContext* c = ImgEngineContextGet(m);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cache, nullptr);
  EXPECT_EQ(c->image, nullptr);
  // Only the JPEG codecs besides the recorder.
  struct Row {
    uint32_t type;
    uint32_t classId;
  };
  for (const Row& r :
       {Row{kTypeImageDecoder | kImgSubJpeg, kClassJpegDecoder},
        Row{kTypeImageEncoder | kImgSubJpeg, kClassJpegEncoder},
        Row{kTypeImageDecoder | kImgSubPng, 0}, Row{kTypeImageDecoder | kImgSubBmp, 0},
        Row{kTypeImageDecoder | kImgSubGif, 0}}) {
    SCOPED_TRACE(r.type);
    uint32_t found[5] = {};
    ImgCodecFind(m, r.type, found, 5);
    EXPECT_EQ(found[0], r.classId);
  }
  CameraApp_Uninit(0, 1);
  EXPECT_EQ(CameraComponentManager(), nullptr);
}

}  // namespace
