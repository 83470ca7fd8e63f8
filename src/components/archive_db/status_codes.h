#pragma once
// Status codes of the keyed store, the classic ones of record managers.

#include <cstdint>

namespace xfr::archive_db {

inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusInvalidOperation = 1;
inline constexpr int16_t kStatusIoError = 2;  // the database failed; TextERRORSQL says how
inline constexpr int16_t kStatusFileNotOpen = 3;
inline constexpr int16_t kStatusKeyNotFound = 4;
inline constexpr int16_t kStatusDuplicateKey = 5;
inline constexpr int16_t kStatusInvalidKeyNumber = 6;
inline constexpr int16_t kStatusInvalidPositioning = 8;  // no current record for next, update, delete
inline constexpr int16_t kStatusEndOfFile = 9;
inline constexpr int16_t kStatusFileNotFound = 12;  // the file is not described to the component
inline constexpr int16_t kStatusInvalidRecordAddress = 43;
inline constexpr int16_t kStatusTransactionActive = 37;
inline constexpr int16_t kStatusNoTransaction = 39;
inline constexpr int16_t kStatusConflict = 80;  // the record changed since this handle read it
inline constexpr int16_t kStatusRecordInUse = 84;
inline constexpr int16_t kStatusFileLocked = 85;  // another connection holds the database's write lock

}  // namespace xfr::archive_db
