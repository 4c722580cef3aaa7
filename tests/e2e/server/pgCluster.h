#pragma once
// A throwaway PostgreSQL cluster for the tests: made with initdb in a temporary folder, started on a
// free loopback port (one the system never hands out by itself) on first use, stopped and removed when the
// test program ends. As root the server programs run as the system's "postgres" account (PostgreSQL refuses
// to run as root). Where it cannot start, up() is false and why() says what failed, so the tests that need it
// skip with that reason.
#include <filesystem>
#include <string>

namespace vmtest {

class PgCluster {
  public:
    static PgCluster& shared();
    ~PgCluster();

    bool up() const { return m_up; }
    const std::string& why() const { return m_why; }
    // A new empty database on the cluster, as a connection address.
    std::string newDatabase();

    // Stops and starts the server (the database going away and coming back).
    bool stop();
    bool start();

  private:
    PgCluster();
    int run(const std::string& command, bool asOwner);

    std::filesystem::path m_dir;
    int m_port = 0;
    int m_databases = 0;
    bool m_up = false;
    bool m_asPostgres = false;
    std::string m_why;
};

} // namespace vmtest
