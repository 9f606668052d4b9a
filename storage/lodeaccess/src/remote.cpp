// The remote back end's context and its forwarders: each table entry sends
// its storage request through the process-wide remote API, or returns the
// call's failure value when there is none.
#include "remote.h"

#include <cstring>

#include "remote/remoteapi.h"

using lodeaccess::DeviceId;
using lodeaccess::FromDeviceId;
using lodeaccess::MarkRemote;

namespace {

// Table entries are plain functions with no context argument, so they find their target here at
// call time. While non-null, the pointer owns one count, and Replace is the only code that changes
// it.
ovnCRemoteAPI* g_pRemoteApi = nullptr;

// The new object is counted before the old one is let go. Setting the same api again therefore
// never drops its count to zero in between.
void Replace(ovnCRemoteAPI* api) {
  if (api) api->Upcount();
  if (g_pRemoteApi) g_pRemoteApi->Downcount();
  g_pRemoteApi = api;
}

ovnCRemoteAPI* Api() { return g_pRemoteApi; }

// A volume id of this process in, the device's out (and back on return).
class DeviceGuid {
 public:
  // The mark is an XOR, so one function converts both ways. If the device reports Data2 = 5, the
  // caller sees 0x544D4557, and passing that id in again gives the device 5.
  explicit DeviceGuid(CEGUID* pc) : m_pPc(pc) {
    if (pc) m_Device = MarkRemote(*pc);
  }
  // Runs at the end of the full expression for the unnamed temporaries below, so the device copy
  // outlives the call it is passed to. Without Out() the caller's id is left untouched.
  ~DeviceGuid() {
    if (m_pPc && m_bOut) *m_pPc = MarkRemote(m_Device);
  }
  // A null id from the caller stays null for the device instead of becoming a zeroed one.
  CEGUID* Get() { return m_pPc ? &m_Device : nullptr; }
  // The device's answer goes back to the caller.
  CEGUID* Out() {
    m_bOut = true;
    return Get();
  }

 private:
  CEGUID* m_pPc;
  CEGUID m_Device{};
  bool m_bOut = false;
};

BOOL Mount(CEGUID* g, LPCWSTR path, CEVOLUMEOPTIONS* o, DWORD flags) {
  if (!Api()) return FALSE;
  DeviceGuid d(g);
  BOOL ok = Api()->UdaMount(d.Get(), path, o, flags);
  // Called only for its flag: the destructor then writes the id back. After a failed mount the
  // caller's id keeps its old value.
  if (ok) d.Out();
  return ok;
}
BOOL Unmount(CEGUID* g) { return Api() ? Api()->UdaUnmount(DeviceGuid(g).Get()) : FALSE; }
BOOL Flush(CEGUID* g) { return Api() ? Api()->UdaFlush(DeviceGuid(g).Get()) : FALSE; }
CEOID CreateDb(CEGUID* g, CEDBASEINFOEX* info, WORD n, CEPROPSPEC* specs) {
  return Api() ? Api()->UdaCreateDatabase(DeviceGuid(g).Get(), info, n, specs) : 0;
}
BOOL GetProps(HANDLE db, WORD* n, CEPROPID* ids, CEPROPSPEC* specs) {
  return Api() ? Api()->UdaGetDatabaseProps(DeviceId(db), n, ids, specs) : FALSE;
}
BOOL SetInfo(CEGUID* g, CEOID oid, CEDBASEINFOEX* info) {
  return Api() ? Api()->UdaSetDatabaseInfo(DeviceGuid(g).Get(), oid, info) : FALSE;
}
BOOL DbInfo(HANDLE db, BY_HANDLE_DB_INFORMATION* info) {
  return Api() ? Api()->UdaGetDbInformation(DeviceId(db), info) : FALSE;
}
BOOL DeleteDb(CEGUID* g, CEOID oid) {
  return Api() ? Api()->UdaDeleteDatabase(DeviceGuid(g).Get(), oid) : FALSE;
}
HANDLE FindFirst(CEGUID* g, DWORD type) {
  // FromDeviceId is needed because a 32-bit 0xFFFFFFFF widened to a 64-bit handle would not equal
  // INVALID_HANDLE_VALUE.
  return Api() ? FromDeviceId(Api()->UdaFindFirstDatabase(DeviceGuid(g).Get(), type))
               : INVALID_HANDLE_VALUE;
}
CEOID FindNext(HANDLE f, CEGUID* g) {
  if (!Api()) return 0;
  DeviceGuid d(g);
  // The write-back is asked for before the result is known. If the device leaves the id alone,
  // marking it twice restores the caller's value.
  return Api()->UdaFindNextDatabase(DeviceId(f), d.Out());
}
// The notification request is not sent; the remote call has no parameter for it.
HANDLE OpenDb(HANDLE s, CEGUID* g, CEOID* oid, LPCWSTR name, SORTORDERSPECEX* sort, DWORD flags,
              CENOTIFYREQUEST*) {
  return Api() ? FromDeviceId(Api()->UdaOpenDatabase(DeviceId(s), DeviceGuid(g).Get(), oid, name,
                                                     sort, flags))
               : INVALID_HANDLE_VALUE;
}
CEOID Seek(HANDLE db, DWORD type, DWORD_PTR value, WORD n, DWORD* index) {
  return Api() ? Api()->UdaSeekDatabase(DeviceId(db), type, value, n, index) : 0;
}
CEOID Read(HANDLE db, DWORD flags, WORD* n, CEPROPID* ids, LPBYTE* buffer, DWORD* size, HANDLE) {
  return Api() ? Api()->UdaReadRecord(DeviceId(db), flags, n, ids, buffer, size) : 0;
}
CEOID Write(HANDLE db, CEOID oid, WORD n, CEPROPVAL* values) {
  return Api() ? Api()->UdaWriteRecordProps(DeviceId(db), oid, n, values) : 0;
}
BOOL DeleteRecord(HANDLE db, CEOID oid) {
  return Api() ? Api()->UdaDeleteRecord(DeviceId(db), oid) : FALSE;
}
HANDLE OpenStream(HANDLE db, CEPROPID prop, DWORD mode) {
  return Api() ? FromDeviceId(Api()->UdaOpenStream(DeviceId(db), prop, mode))
               : INVALID_HANDLE_VALUE;
}
BOOL StreamRead(HANDLE s, LPBYTE buffer, DWORD n, DWORD* done) {
  return Api() ? Api()->UdaStreamRead(DeviceId(s), buffer, n, done) : FALSE;
}
BOOL StreamWrite(HANDLE s, LPBYTE buffer, DWORD n, DWORD* done) {
  return Api() ? Api()->UdaStreamWrite(DeviceId(s), buffer, n, done) : FALSE;
}
BOOL StreamSave(HANDLE s) { return Api() ? Api()->UdaStreamSaveChanges(DeviceId(s)) : FALSE; }
BOOL StreamSeek(HANDLE s, LONG offset, DWORD origin, DWORD* at) {
  // The cast keeps the bits of a negative offset: -4 travels as 0xFFFFFFFC.
  return Api() ? Api()->UdaStreamSeek(DeviceId(s), static_cast<DWORD>(offset), origin, at) : FALSE;
}
BOOL StreamSize(HANDLE s, DWORD size) {
  return Api() ? Api()->UdaStreamSetSize(DeviceId(s), size) : FALSE;
}
BOOL OidInfo(CEGUID* g, CEOID oid, CEOIDINFOEX* info) {
  return Api() ? Api()->UdaOidGetInfo(DeviceGuid(g).Get(), oid, info) : FALSE;
}
BOOL CloseHandleFwd(HANDLE h) { return Api() ? Api()->UdaCloseHandle(DeviceId(h)) : FALSE; }
HANDLE Session(CEGUID* g) {
  return Api() ? FromDeviceId(Api()->UdaCreateSession(DeviceGuid(g).Get())) : INVALID_HANDLE_VALUE;
}
BOOL Begin(HANDLE s, DWORD level) {
  return Api() ? Api()->UdaBeginTransaction(DeviceId(s), static_cast<LONG>(level)) : FALSE;
}
BOOL End(HANDLE s, DWORD commit) {
  return Api() ? Api()->UdaEndTransaction(DeviceId(s), static_cast<LONG>(commit)) : FALSE;
}

// The cast drops the signature, so the compiler cannot check a forwarder against its entry number.
// Its parameters must match what callers of that entry pass.
template <class Fn>
void Set(UdaBackendTable& t, int i, Fn fn) {
  t.entry[i] = reinterpret_cast<void*>(fn);
}

}  // namespace

namespace lodeaccess {
ovnCRemoteAPI* RemoteApi() { return g_pRemoteApi; }
}  // namespace lodeaccess

// The api is installed even when the link is not open yet. The table stays all null until
// BindBackend runs.
ovnCRdaContext::ovnCRdaContext(ovnCRemoteAPI* api, bool connected) : m_bConnected(connected) {
  std::memset(&m_table, 0, sizeof m_table);
  Replace(api);
}

// The context leaves the frame's tables first, while it is still whole. Disconnect lets the api go
// only if connected, so the last Replace covers a context that never was; otherwise it finds null
// and does nothing.
ovnCRdaContext::~ovnCRdaContext() {
  lodeaccess::ForgetContext(this);
  Disconnect();
  Replace(nullptr);
}

// The table stays bound: later calls through it find no api and return their failure values. A
// second call changes nothing and also returns true.
bool ovnCRdaContext::Disconnect() {
  if (m_bConnected) {
    Replace(nullptr);
    m_bConnected = false;
  }
  return true;
}

// Fills the same 26 entry numbers that kEngineExports binds for the local engine, so callers can
// use either table alike. Entry 0, which holds the engine's module there, stays null here, as do
// gaps such as 5, 6 and 11. The flags are ignored and binding succeeds even without a link.
bool ovnCRdaContext::BindBackend(int) {
  std::memset(&m_table, 0, sizeof m_table);
  Set(m_table, 1, &Mount);
  Set(m_table, 2, &Unmount);
  Set(m_table, 3, &Flush);
  Set(m_table, 4, &CreateDb);
  Set(m_table, 7, &GetProps);
  Set(m_table, 8, &SetInfo);
  Set(m_table, 9, &DbInfo);
  Set(m_table, 10, &DeleteDb);
  Set(m_table, 12, &FindFirst);
  Set(m_table, 13, &FindNext);
  Set(m_table, 14, &OpenDb);
  Set(m_table, 15, &Seek);
  Set(m_table, 16, &Read);
  Set(m_table, 17, &Write);
  Set(m_table, 18, &DeleteRecord);
  Set(m_table, 19, &OpenStream);
  Set(m_table, 20, &StreamRead);
  Set(m_table, 21, &StreamWrite);
  Set(m_table, 22, &StreamSave);
  Set(m_table, 23, &StreamSeek);
  Set(m_table, 24, &StreamSize);
  Set(m_table, 25, &OidInfo);
  Set(m_table, 26, &CloseHandleFwd);
  Set(m_table, 29, &Session);
  Set(m_table, 32, &Begin);
  Set(m_table, 33, &End);
  return true;
}
