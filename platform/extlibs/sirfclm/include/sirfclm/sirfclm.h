// The SiRF extended-ephemeris client kit as the program sees it: started on
// a port with an option word, stopped, fed binary messages; it calls back
// with the binary messages it receives (as message structures), with NMEA
// text it builds, and with its diagnostic texts. Calls return 0 on success.
//
// This build has no kit: it is a fake that tests drive. It owns no port; it
// records what is sent and, on a thread of its own (as the kit would), calls
// the sinks with messages a test injects or scripts as answers.
#pragma once

#include <cstdint>
#include <vector>

typedef void (*SirfClmBinMsgSink)(uint32_t messageId, const void* message, uint32_t length);
typedef void (*SirfClmNmeaSink)(const char* text);
typedef void (*SirfClmDebugPrint)(const char* format, ...);

// Callbacks stay set until replaced; null ones are not called.
void SirfClmSetCallbacks(SirfClmBinMsgSink bin, SirfClmNmeaSink nmea, SirfClmDebugPrint debug);
int32_t SirfClmStart(uint32_t options, int32_t port, int32_t baudRate);
int32_t SirfClmStop();
int32_t SirfClmSend(uint32_t messageId, const void* message, uint32_t length);

namespace sirfclm_fake {

struct Sent {
  uint32_t id;
  std::vector<uint8_t> message;
};

struct StartCall {
  uint32_t options;
  int32_t port;
  int32_t baudRate;
};

// Forgets sends, starts, scripts and results; the kit is stopped.
void Reset();
bool Running();
std::vector<Sent> Sends();
std::vector<StartCall> Starts();
// Results of the next calls (0 by default).
void SetStartResult(int32_t result);
void SetStopResult(int32_t result);
void SetSendResult(int32_t result);
// When a message with `sentId` is sent, the kit answers with this message
// structure through the binary sink, `delayMs` later, on its own thread.
void ScriptAnswer(uint32_t sentId, uint32_t answerId, std::vector<uint8_t> message,
                  uint32_t delayMs = 20);
// Calls the sinks now, on a kit thread; returns when the sink returned.
void InjectBinary(uint32_t id, const std::vector<uint8_t>& message);
void InjectNmea(const char* text);
void InjectDebug(const char* text);

}  // namespace sirfclm_fake
