// The hub through which a file chosen in the media application reaches the
// open media screens: the path of the last file handed over, and the
// listeners (every open Add Media screen) told about it. One per process.
// Registration and notification are serialised by the hub's two locks; a
// listener leaves without them, on the UI thread that also notifies.
#pragma once

#include <list>
#include <mutex>
#include <string>

class CMediaFileHub;

class CMediaFileListener {
 public:
  CMediaFileListener() = default;
  CMediaFileListener(const CMediaFileListener&) = delete;
  CMediaFileListener& operator=(const CMediaFileListener&) = delete;
  // Leaves every hub it was registered with.
  virtual ~CMediaFileListener();
  // True: the other listeners are told too.
  virtual bool OnMediaFile(CMediaFileHub& hub) = 0;

 private:
  friend class CMediaFileHub;
  std::list<CMediaFileHub*> m_hubs;
};

class CMediaFileHub {
 public:
  static CMediaFileHub& Instance();
  CMediaFileHub() = default;
  CMediaFileHub(const CMediaFileHub&) = delete;
  CMediaFileHub& operator=(const CMediaFileHub&) = delete;
  virtual ~CMediaFileHub();

  // Once per hub and listener, in registration order.
  void AddListener(CMediaFileListener* listener);
  // Each listener in order until one answers false, then AfterNotify;
  // true when every listener called answered true.
  bool NotifyListeners();
  void SetFilePath(const std::u16string& path);
  // Empty when no file was handed over.
  const std::u16string& FilePath() const { return m_path; }
  bool HasFile() const { return m_hasPath; }
  size_t ListenerCount() const { return m_listeners.size(); }

 protected:
  virtual void AfterNotify() {}

 private:
  friend class CMediaFileListener;
  std::list<CMediaFileListener*> m_listeners;
  std::mutex m_listLock;
  std::mutex m_notifyLock;
  std::u16string m_path;
  bool m_hasPath = false;
};
