/*
 * Hands out a PostgreSQL archive backend that holds the login, not yet connected.
 */
#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db {

std::unique_ptr<ArchiveBackend> NewPostgresBackend(const ServerLogin& login) {
  return std::make_unique<pg::PostgresBackend>(login);
}

}  // namespace xfr::archive_db
