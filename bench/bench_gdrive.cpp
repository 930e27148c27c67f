// One Google Drive upload run of a 200 MB backup to the fake Google (a process of its own, so
// that its copies of the body do not count here), beside a bare libcurl PUT of the same file:
// wall time, the peak of memory allocated in each run above its start (one chunk of the upload,
// against the whole file for the bare PUT), and the longest database-lock hold.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "data_size.hpp"
#include "failures.hpp"
#include "guarded.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"
#include "infrastructure/cloud/gdrive/upload.hpp"
#include "infrastructure/platform/http/client.hpp"
#include "support/db_file.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
const std::size_t kBackupBytes = bench::sized<std::size_t>(200, 8) * 1024 * 1024;

// talvik_fake_gdrive beside this program, kept alive by its open standard input.
class FakeProcess {
public:
    FakeProcess() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string exe =
            (fs::read_symlink("/proc/self/exe").parent_path() / "talvik_fake_gdrive").string();
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        FILE* reader = fdopen(out[0], "r");
        char line[256] = {};
        if (reader && std::fgets(line, sizeof line, reader)) {
            base_ = line;
            base_ = base_.substr(std::string("Fake Google on ").size());
            while (!base_.empty() && (base_.back() == '\n' || base_.back() == '\r'))
                base_.pop_back();
        }
        reader_ = reader;
    }
    ~FakeProcess() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        if (reader_) std::fclose(reader_);
    }
    const std::string& base() const { return base_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* reader_ = nullptr;
    std::string base_;
};

// The bytes the allocator has handed out and not taken back, over every arena and the mapped
// blocks: unlike the resident size, it falls again when a run frees its buffers, so each run
// shows its own peak.
std::size_t allocated_bytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The most bytes allocated above those at the start while `work` runs, sampled every
// millisecond (a chunk buffer lives for a whole PUT).
template <class Work>
double peak_added_mb(Work&& work) {
    const std::size_t base = allocated_bytes();
    std::atomic<std::size_t> peak{base};
    // Stopped and joined however `work` ends.
    std::jthread sampler([&](const std::stop_token& done) {
        while (!done.stop_requested()) {
            peak.store(std::max(peak.load(), allocated_bytes()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    sampler.request_stop();
    sampler.join();
    return static_cast<double>(peak.load() - base) / (1024.0 * 1024.0);
}

struct Setup {
    Setup() {
        std::ofstream f(path, std::ios::binary);
        std::string block(1024 * 1024, '\x5a');
        for (std::size_t i = 0; i < kBackupBytes / block.size(); ++i) f << block;
    }
    ~Setup() { fs::remove(path); }
    test_support::DbFile file;
    fs::path path = file.db_path().parent_path() / "talvik-devu-20250301-101500-manual.db";
    FakeProcess fake;
};

// The process's Drive settings and the vault's token pointed at the fake for a run, and taken
// away again however the run ends.
class LinkedToFake {
public:
    explicit LinkedToFake(const std::string& base) {
        gdrive::Settings settings;
        settings.client = gdrive::GdriveOAuthClient{"client-1", "secret-1"};
        settings.auth_url = base + "/auth";
        settings.oauth_base = base;
        settings.api_base = base;
        gdrive::configure(settings);
        platform::vault().set(gdrive::kVaultService, gdrive::vault_account(), "RT");
    }
    ~LinkedToFake() {
        platform::vault().remove(gdrive::kVaultService, gdrive::vault_account());
        gdrive::configure({});
    }
    LinkedToFake(const LinkedToFake&) = delete;
    LinkedToFake& operator=(const LinkedToFake&) = delete;
};

void BM_GdriveUploadRun(benchmark::State& state) {
    if (!bench::keyring_ready(state)) return;
    Setup s;
    const LinkedToFake linked(s.fake.base());
    db::Connection* conn = s.file.conn.get();
    db::run(*conn,
            "INSERT INTO gdrive_settings (id, email, linked_at) VALUES (1, 'e', "
            "'2025-03-01T10:00:00+00:00')");
    std::mutex lock;
    double longest_ms = 0;
    const gdrive::WithDb with_db = [&](const std::function<void(db::Connection&)>& work) {
        std::lock_guard g(lock);
        const auto start = std::chrono::steady_clock::now();
        work(*conn);
        longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    };
    // The highest and the lowest of the runs' peaks: every run holds its chunk, not the first.
    double peak = 0, lowest = 1e300;
    for (auto _ : state) {
        bool uploaded = false;
        const double run = peak_added_mb(
            [&] { uploaded = gdrive::upload_and_record(with_db, platform::vault(), s.path); });
        if (!uploaded) {
            state.SkipWithError("not uploaded");
            return;
        }
        peak = std::max(peak, run);
        lowest = std::min(lowest, run);
    }
    state.counters["peak_added_MB"] = peak;
    state.counters["lowest_run_peak_MB"] = lowest;
    state.counters["longest_db_lock_ms"] = longest_ms;
}

void BM_BareCurlPut(benchmark::State& state) {
    Setup s;
    double peak = 0;
    for (auto _ : state) {
        bool sent = false;
        peak = std::max(
            peak, peak_added_mb([&] {
                std::string body(kBackupBytes, '\0');
                std::ifstream(s.path, std::ios::binary).read(body.data(), kBackupBytes);
                http::Request put{"PUT", s.fake.base() + "/upload/drive/v3/files?upload_id=bare"};
                put.headers = {{"Content-Type", "application/x-sqlite3"}};
                put.body = body;
                put.timeout_seconds = 300;
                sent = http::send(put).has_value();
            }));
        if (!sent) {
            state.SkipWithError("the PUT failed");
            return;
        }
    }
    state.counters["peak_added_MB"] = peak;
}

}  // namespace

GUARDED_BENCHMARK(BM_GdriveUploadRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
GUARDED_BENCHMARK(BM_BareCurlPut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
