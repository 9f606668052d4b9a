// The host's side of the media library: CMediaLibClient hands every library
// event to its listeners (the live query lists) and forwards change reasons
// at a limited rate; the query sources build a list's query record and read
// and write values of its records. Neither owns the library component nor
// its listeners. The client is called from the thread that delivers the
// library's events and from the UI thread; it takes no lock.
#pragma once

#include <cstdint>

#include "media/medialib.h"
#include "media/ptrcontainers.h"

class CMediaLibClient;

class IMediaLibListener {
 public:
  virtual ~IMediaLibListener() = default;
  virtual void OnChange(CMediaLibClient* client, intptr_t source, int32_t reason) = 0;
  virtual void OnItem(CMediaLibClient* client, intptr_t first, int32_t second) = 0;
  virtual void OnRecord(CMediaLibClient* client, int32_t argument, const MediaLibEvent* event) = 0;
};

class CMediaLibClient {
 public:
  // Forwarded reasons within one series: the first no sooner than 500 ms
  // after its start, the second 1,000 ms after the first, at most five,
  // each later one 5,000 ms after the one before; the end always.
  explicit CMediaLibClient(void* library);
  ~CMediaLibClient() = default;
  CMediaLibClient(const CMediaLibClient&) = delete;
  CMediaLibClient& operator=(const CMediaLibClient&) = delete;

  // Registers once; answers the listener's index.
  int32_t AddListener(IMediaLibListener* listener);
  void RemoveListener(IMediaLibListener* listener);
  // Every listener's record slot gets the event; change reasons are
  // forwarded by the rule above. Always 0.
  int32_t OnLibraryEvent(int32_t argument, const MediaLibEvent* event);
  void NotifyChange(intptr_t source, int32_t reason);
  void NotifyItem(intptr_t first, int32_t second);
  // 1 on success, 0 otherwise (also without a library).
  int32_t GetObjectProperty(int32_t id, uint32_t property, void* buffer, int32_t size);
  int32_t RemoveObject(int32_t id);
  int32_t GetMediaCounts(uint32_t counts[kMediaCountWords]);

  void* Library() const { return m_library; }

 private:
  void* m_library;
  CMPtrArray m_listeners;
  int32_t m_reserved = 0;
  int32_t m_forwarded = 0;
  uint32_t m_lastForwardTick;
};

// Query records are 132 bytes (33 words), built once and kept.
constexpr int32_t kMediaQueryWords = 33;

class CMediaQuerySource {
 public:
  virtual ~CMediaQuerySource();
  // The record, built on first call; null when out of memory.
  virtual const uint32_t* BuildQuery() = 0;
  // Each answers 1 on success, 0 on failure or without a library.
  virtual int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                           int32_t size) = 0;
  virtual int32_t SetValue(void* library, int32_t id, uint32_t property, const void* value,
                           int32_t size) = 0;
  virtual int32_t AddItem(void* library, const WCHAR* path, int32_t* value) = 0;
  virtual int32_t RemoveItem(void* library, int32_t id) = 0;
  virtual int32_t SetFile(void* library, const WCHAR* path, int32_t id);

 protected:
  CMediaQuerySource() = default;
  // A record with the words both kinds place (0, 1, 2, 3, 16), the rest 0.
  uint32_t* NewQuery();
  uint32_t* m_query = nullptr;
  uint32_t m_words[13] = {};  // construction words w2..w12 at their numbers
};

// Files of one media kind: (w2, w4, selector, w12), w3 = 2.
class CMediaFileQuerySource : public CMediaQuerySource {
 public:
  CMediaFileQuerySource(uint32_t w2, uint32_t w4, uint32_t selector, uint32_t w12);
  const uint32_t* BuildQuery() override;
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void* library, int32_t id, uint32_t property, const void* value,
                   int32_t size) override;
  int32_t AddItem(void* library, const WCHAR* path, int32_t* value) override;
  int32_t RemoveItem(void* library, int32_t id) override;
  // Sets the record's file path and its name (the file name without the
  // extension).
  int32_t SetFile(void* library, const WCHAR* path, int32_t id) override;

 private:
  uint32_t m_selector;
};

// Objects of a kind (w4): kind 1 media records, others the library's lists.
class CMediaKindQuerySource : public CMediaQuerySource {
 public:
  // words[0..10] are w2..w12.
  CMediaKindQuerySource(const uint32_t words[11], uint32_t selector);
  const uint32_t* BuildQuery() override;
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void* library, int32_t id, uint32_t property, const void* value,
                   int32_t size) override;
  int32_t AddItem(void* library, const WCHAR* path, int32_t* value) override;
  int32_t RemoveItem(void* library, int32_t id) override;
  int32_t Kind() const { return static_cast<int32_t>(m_words[4]); }

 private:
  uint32_t m_selector;  // kept, not used
};
