/*
 * Registers an SQLite VFS that hands each call on to the former default VFS, but first asks for
 * every write and sync whether the armed fault applies. SQLite opens a file through Open, which
 * puts a WrappedFile in front of the real file and installs kMethods; from then on the file
 * methods find the real file and the fault through that struct. FailFrom and Heal overwrite the
 * one Fault held in State, so they also act on files already open. Files must be closed before the
 * FaultyVfs goes away, because they point into the State its destructor deletes.
 */
#include "support/faulty_vfs.h"

#include <cstring>
#include <new>

namespace xfr::testing {
namespace {

// The armed fault, shared by the wrapped files of the VFS that owns it.
struct Fault {
  FaultyVfs::Call call = FaultyVfs::Call::kWrite;
  int countdown = 0;  // calls of that kind still to pass; 0: not armed
  // Set when the countdown reaches 0 and kept until the fault is replaced. The countdown alone
  // would not do: it is 0 both before arming and after the n-th call.
  bool failing = false;
  int code = SQLITE_OK;
  // Points to the owner's failures_, so the total outlives FailFrom and Heal, which replace this
  // whole struct.
  int* failures = nullptr;
};

}  // namespace

struct FaultyVfs::State {
  sqlite3_vfs vfs;  // pAppData points back to this state
  sqlite3_vfs* base;
  Fault fault;
};

namespace {

sqlite3_vfs* Base(sqlite3_vfs* vfs) {
  return static_cast<FaultyVfs::State*>(vfs->pAppData)->base;
}

struct WrappedFile {
  sqlite3_file base;   // must come first: SQLite sees this struct as an sqlite3_file
  sqlite3_file* real;  // the default VFS's file, allocated behind this struct
  Fault* fault;
};

// Counts down and latches. With n = 2 the first call of the armed kind leaves countdown at 1 and
// passes; the second brings it to 0, sets failing and is counted; the third skips the decrement
// and fails too. Calls of the other kind return before the countdown is touched, so they neither
// fail nor use it up.
bool Fails(Fault* fault, FaultyVfs::Call call) {
  if (fault->countdown == 0 && !fault->failing) return false;
  if (fault->call != call) return false;
  if (!fault->failing && --fault->countdown == 0) fault->failing = true;
  if (fault->failing) ++*fault->failures;
  return fault->failing;
}

sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<WrappedFile*>(file)->real;
}
Fault* FaultOf(sqlite3_file* file) {
  return reinterpret_cast<WrappedFile*>(file)->fault;
}

// Only the real file needs closing: the wrapper holds no resource of its own, and SQLite owns the
// memory of both structs.
int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  return rc;
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // The fault answers before the real file is reached, so a failed write leaves its bytes as they
  // were; there is no partial write.
  if (Fails(FaultOf(f), FaultyVfs::Call::kWrite)) return FaultOf(f)->code;
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  // A failed sync does not undo earlier writes: they stay in the real file and can still be read
  // back.
  if (Fails(FaultOf(f), FaultyVfs::Call::kSync)) return FaultOf(f)->code;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// The four shared-memory methods serve WAL mode. They pass straight through, so changes to the WAL
// index are not counted as writes and cannot fail here.
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int remove) {
  return Real(f)->pMethods->xShmUnmap(Real(f), remove);
}

// Version 2 methods: no memory-mapped reads, so that every write goes through xWrite.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* base = Base(vfs);
  WrappedFile* wrapped = reinterpret_cast<WrappedFile*>(file);
  // SQLite allocates szOsFile bytes for a file, which the constructor sized for both structs.
  // WrappedFile is three pointers, so on a 64-bit platform the real file starts at byte 24.
  wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
  wrapped->fault = &static_cast<FaultyVfs::State*>(vfs->pAppData)->fault;
  // Zeroed so that pMethods reads as null if the base's xOpen fails before setting it; the test
  // after the call relies on this.
  std::memset(wrapped->real, 0, static_cast<size_t>(base->szOsFile));
  int rc = base->xOpen(base, name, wrapped->real, flags, out_flags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open. Mirroring the real
  // file's state means Close runs exactly when the real file has something to close.
  wrapped->base.pMethods = wrapped->real->pMethods ? &kMethods : nullptr;
  return rc;
}

// Like the VFS methods below, this passes the base VFS, not the wrapper, as first argument: the
// base's functions expect their own struct and their own pAppData.
int Delete(sqlite3_vfs* v, const char* name, int sync) {
  sqlite3_vfs* b = Base(v);
  return b->xDelete(b, name, sync);
}
int Access(sqlite3_vfs* v, const char* name, int flags, int* out) {
  sqlite3_vfs* b = Base(v);
  return b->xAccess(b, name, flags, out);
}
int FullPathname(sqlite3_vfs* v, const char* name, int n, char* out) {
  sqlite3_vfs* b = Base(v);
  return b->xFullPathname(b, name, n, out);
}
int Randomness(sqlite3_vfs* v, int n, char* out) {
  sqlite3_vfs* b = Base(v);
  return b->xRandomness(b, n, out);
}
int Sleep(sqlite3_vfs* v, int micro) {
  sqlite3_vfs* b = Base(v);
  return b->xSleep(b, micro);
}
int CurrentTime(sqlite3_vfs* v, double* out) {
  sqlite3_vfs* b = Base(v);
  return b->xCurrentTime(b, out);
}
int GetLastError(sqlite3_vfs* v, int n, char* out) {
  sqlite3_vfs* b = Base(v);
  // Without a base method the answer is 0, and the buffer is left untouched.
  return b->xGetLastError ? b->xGetLastError(b, n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) {
  sqlite3_vfs* b = Base(v);
  // This method exists from VFS version 2 on and is called unchecked, so the base must be at least
  // of that version.
  return b->xCurrentTimeInt64(b, out);
}

}  // namespace

FaultyVfs::FaultyVfs() {
  // A null name asks for the current default VFS. This must come before the registration below, or
  // the wrapper would find itself as its base and call itself without end.
  base_ = sqlite3_vfs_find(nullptr);
  // The VFS and its fault live together, so that a file finds the fault from the VFS it was opened by.
  State* state = new State{};
  state->base = base_;
  state->fault.failures = &failures_;
  sqlite3_vfs& v = state->vfs;
  // Version 2 offers xCurrentTimeInt64 but leaves out the system-call methods of version 3.
  v.iVersion = 2;
  // Room for the wrapper and the base's own file struct in one allocation, as Open lays them out.
  v.szOsFile = static_cast<int>(sizeof(WrappedFile)) + base_->szOsFile;
  v.mxPathname = base_->mxPathname;
  v.zName = "xfr-faulty";
  v.pAppData = state;
  v.xOpen = Open;
  v.xDelete = Delete;
  v.xAccess = Access;
  v.xFullPathname = FullPathname;
  v.xDlOpen = base_->xDlOpen;
  v.xDlError = base_->xDlError;
  v.xDlSym = base_->xDlSym;
  v.xDlClose = base_->xDlClose;
  v.xRandomness = Randomness;
  v.xSleep = Sleep;
  v.xCurrentTime = CurrentTime;
  v.xGetLastError = GetLastError;
  v.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes it the default. It comes last because SQLite may use the struct from here on, so
  // its fields must already be filled.
  sqlite3_vfs_register(&state->vfs, 1);
  state_ = state;
}

FaultyVfs::~FaultyVfs() {
  // SQLite keeps a pointer to the struct in its list, so it must be taken off before the State is
  // deleted. Registering the base again is allowed though it is still listed; it only makes it the
  // default once more.
  sqlite3_vfs_unregister(&state_->vfs);
  sqlite3_vfs_register(base_, 1);
  delete state_;
}

void FaultyVfs::FailFrom(Call call, int n, int code) {
  // Arming starts afresh: an earlier countdown or a latched failure is dropped, so with n = 3 the
  // next two calls pass even if calls were failing just before. The failure total is not reset.
  state_->fault = Fault{call, n, false, code, &failures_};
}

void FaultyVfs::Heal() {
  // Countdown 0 with failing false disarms both kinds, so the kWrite here has no effect.
  // failures() keeps its total.
  state_->fault = Fault{FaultyVfs::Call::kWrite, 0, false, SQLITE_OK, &failures_};
}

}  // namespace xfr::testing
