// One TCP peer for the multi-process relay test: connects to 127.0.0.1 at
// the given port, waits for a "GO" message, sends its own chunk as a link
// message and expects the other peer's chunk. Exit 0: got it and never its
// own; 2: time-out; 3: its own chunk came back; 4: cannot connect.
#include <link/stream.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Collector : public ovnCStream {
 public:
  Collector() : ovnCStream(-1) {}
  ~Collector() override { Shutdown(); }
  void OnMessage(const ovnCMessage* m) override {
    std::lock_guard lk(mutex);
    got.emplace_back(reinterpret_cast<const char*>(m->GetData()), m->GetLength());
    cv.notify_all();
  }
  bool WaitFor(const std::string& text, int ms) {
    std::unique_lock lk(mutex);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] {
      for (auto& g : got)
        if (g == text) return true;
      return false;
    });
  }
  bool Has(const std::string& text) {
    std::lock_guard lk(mutex);
    for (auto& g : got)
      if (g == text) return true;
    return false;
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> got;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 1;
  std::string own = argv[2], expected = argv[3];
  Collector c;
  std::string address = std::string("/dev/client/127.0.0.1/") + argv[1];
  if (c.Open(address.c_str()) != 0) return 4;
  if (!c.WaitFor("GO", 10000)) return 2;
  ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kNMEA, 0);
  m.Set(own.data(), static_cast<DWORD>(own.size()));
  c.WriteMessage(&m);
  if (!c.WaitFor(expected, 10000)) return 2;
  // A relay back to the sender would come at once; give it a moment.
  c.WaitFor(own, 300);
  int rc = c.Has(own) ? 3 : 0;
  c.Close();
  return rc;
}
