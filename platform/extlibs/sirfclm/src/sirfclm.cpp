// Fake SiRF extended-ephemeris kit: records calls, answers from a script on
// threads of its own (joined before Reset returns and at exit).
#include "sirfclm/sirfclm.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct Answer {
  uint32_t id;
  std::vector<uint8_t> message;
  uint32_t delayMs;
};

struct Kit {
  std::mutex lock;
  SirfClmBinMsgSink bin = nullptr;
  SirfClmNmeaSink nmea = nullptr;
  SirfClmDebugPrint debug = nullptr;
  bool running = false;
  int32_t startResult = 0, stopResult = 0, sendResult = 0;
  std::vector<sirfclm_fake::Sent> sends;
  std::vector<sirfclm_fake::StartCall> starts;
  std::map<uint32_t, Answer> script;
  std::vector<std::thread> threads;
  ~Kit() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
};

Kit& kit() {
  static Kit k;
  return k;
}

void RunOnKitThread(std::function<void()> f) {
  std::thread t(std::move(f));
  std::lock_guard<std::mutex> g(kit().lock);
  kit().threads.push_back(std::move(t));
}

}  // namespace

void SirfClmSetCallbacks(SirfClmBinMsgSink bin, SirfClmNmeaSink nmea, SirfClmDebugPrint debug) {
  std::lock_guard<std::mutex> g(kit().lock);
  kit().bin = bin;
  kit().nmea = nmea;
  kit().debug = debug;
}

int32_t SirfClmStart(uint32_t options, int32_t port, int32_t baudRate) {
  std::lock_guard<std::mutex> g(kit().lock);
  kit().starts.push_back({options, port, baudRate});
  if (kit().startResult == 0) kit().running = true;
  return kit().startResult;
}

int32_t SirfClmStop() {
  std::lock_guard<std::mutex> g(kit().lock);
  if (kit().stopResult == 0) kit().running = false;
  return kit().stopResult;
}

int32_t SirfClmSend(uint32_t messageId, const void* message, uint32_t length) {
  std::unique_lock<std::mutex> g(kit().lock);
  const uint8_t* p = static_cast<const uint8_t*>(message);
  kit().sends.push_back({messageId, std::vector<uint8_t>(p, p + length)});
  const int32_t result = kit().sendResult;
  auto it = kit().script.find(messageId);
  if (result == 0 && it != kit().script.end()) {
    Answer a = it->second;
    SirfClmBinMsgSink sink = kit().bin;
    g.unlock();
    RunOnKitThread([a, sink] {
      std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
      if (sink) sink(a.id, a.message.data(), static_cast<uint32_t>(a.message.size()));
    });
  }
  return result;
}

namespace sirfclm_fake {

void Reset() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(kit().lock);
    threads.swap(kit().threads);
  }
  for (auto& t : threads) t.join();
  std::lock_guard<std::mutex> g(kit().lock);
  kit().running = false;
  kit().startResult = kit().stopResult = kit().sendResult = 0;
  kit().sends.clear();
  kit().starts.clear();
  kit().script.clear();
}

bool Running() {
  std::lock_guard<std::mutex> g(kit().lock);
  return kit().running;
}

std::vector<Sent> Sends() {
  std::lock_guard<std::mutex> g(kit().lock);
  return kit().sends;
}

std::vector<StartCall> Starts() {
  std::lock_guard<std::mutex> g(kit().lock);
  return kit().starts;
}

void SetStartResult(int32_t r) {
  std::lock_guard<std::mutex> g(kit().lock);
  kit().startResult = r;
}
void SetStopResult(int32_t r) {
  std::lock_guard<std::mutex> g(kit().lock);
  kit().stopResult = r;
}
void SetSendResult(int32_t r) {
  std::lock_guard<std::mutex> g(kit().lock);
  kit().sendResult = r;
}

void ScriptAnswer(uint32_t sentId, uint32_t answerId, std::vector<uint8_t> message,
                  uint32_t delayMs) {
  std::lock_guard<std::mutex> g(kit().lock);
  kit().script[sentId] = Answer{answerId, std::move(message), delayMs};
}

void InjectBinary(uint32_t id, const std::vector<uint8_t>& message) {
  SirfClmBinMsgSink sink;
  {
    std::lock_guard<std::mutex> g(kit().lock);
    sink = kit().bin;
  }
  std::thread t([&] {
    if (sink) sink(id, message.data(), static_cast<uint32_t>(message.size()));
  });
  t.join();
}

void InjectNmea(const char* text) {
  SirfClmNmeaSink sink;
  {
    std::lock_guard<std::mutex> g(kit().lock);
    sink = kit().nmea;
  }
  std::thread t([&] {
    if (sink) sink(text);
  });
  t.join();
}

void InjectDebug(const char* text) {
  SirfClmDebugPrint sink;
  {
    std::lock_guard<std::mutex> g(kit().lock);
    sink = kit().debug;
  }
  std::thread t([&] {
    if (sink) sink("%s", text);
  });
  t.join();
}

}  // namespace sirfclm_fake
