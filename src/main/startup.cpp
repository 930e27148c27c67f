#include "main/startup.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "application/printing/queue.hpp"
#include "application/reports/csv.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/call.hpp"
#include "commands/framework/command_table.hpp"
#include "commands/framework/router.hpp"
#include "commands/framework/runtime.hpp"
#include "core/app_data_dir.hpp"
#include "core/app_error.hpp"
#include "core/background.hpp"
#include "infrastructure/cloud/gdrive/settings.hpp"
#include "infrastructure/persistence/bootstrap.hpp"
#include "infrastructure/persistence/maintenance.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/printing/cups_adapter.hpp"
#include "infrastructure/platform/process_launcher.hpp"
#include "main/daily_backup.hpp"
#include "main/detail.hpp"
#include "main/print_worker.hpp"

namespace app {

namespace {

constexpr int kFatalExitStatus = 101;

constexpr std::string_view kAlreadyRunning =
    "البرنامج مفتوح بالفعل على الجهاز ده. كمّل شغلك في الشباك المفتوح، أو اقفله الأول وبعدين "
    "افتح البرنامج تاني.";

// Followed by the folder on a line of its own.
constexpr std::string_view kReadOnlyFolder =
    "البرنامج مش قادر يكتب في فولدر بياناته، فمش هيفتح عليه. خلّي الفولدر يقبل الكتابة "
    "(صلاحيات الفولدر، أو قرص مش محمي من الكتابة)، وبعدين افتح البرنامج تاني.";

// Followed by the file on a line of its own.
constexpr std::string_view kReadOnlyDatabase =
    "ملف بيانات البرنامج مش بيقبل الكتابة، فمش هيفتح عليه. خلّي الملف يقبل الكتابة "
    "(صلاحيات الملف، أو إنه مش متعلّم «للقراءة فقط»)، وبعدين افتح البرنامج تاني.";

void line(std::ostream& err, const std::string& text) {
    err << text << '\n';
    err.flush();
}

struct ThreadWork {
    const std::function<void()>* work;
};

void* thread_entry(void* arg) {
    auto* w = static_cast<ThreadWork*>(arg);
    (*w->work)();
    return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work,
                              std::string& error) {
    pthread_attr_t attr;
    if (const int rc = pthread_attr_init(&attr); rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    ThreadWork w{&work};
    pthread_t thread;
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    if (rc == 0) rc = pthread_create(&thread, &attr, &thread_entry, &w);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}

int startup(const StartupOptions& options) {
    std::ostream& err = options.err ? *options.err : std::cerr;

    // 0. The data folder is this process's alone, before anything in it or beside it (the
    //    database, the copies, the sweeps) is touched: a second start would delete the first's
    //    copy in progress and run a second print worker, connector and daily copy on one file.
    std::optional<persistence::FolderLock> folder_lock;
    std::optional<std::string> unlocked;
    if (const auto dir = persistence::app_data_dir()) {
        auto locked = persistence::lock_folder(*dir);
        if (locked) {
            folder_lock.emplace(std::move(*locked));
            // A file that takes no writes in a folder that does would open, and then refuse
            // every write, the sign-ins' included.
            if (const auto file = unwritable_database_file(*dir)) {
                line(err, fmt::format("TALVIK Café cannot write to its database file {}: {}; "
                                      "this start changes nothing and ends",
                                      file->path.string(), file->text));
                if (options.tell_person)
                    options.tell_person(std::string(kReadOnlyDatabase) + "\n" +
                                        file->path.string());
                return kFatalExitStatus;
            }
        } else if (locked.error().held_elsewhere) {
            line(err, fmt::format("TALVIK Café is already running on the data folder {}; this "
                                  "start changes nothing and ends",
                                  dir->string()));
            if (options.tell_person) options.tell_person(std::string(kAlreadyRunning));
            return kFatalExitStatus;
        } else if (locked.error().read_only) {
            // Without writes there would be no lock either: two starts would both run.
            line(err, fmt::format("TALVIK Café cannot write to its data folder {}: {}; this start "
                                  "changes nothing and ends",
                                  dir->string(), locked.error().text));
            if (options.tell_person)
                options.tell_person(std::string(kReadOnlyFolder) + "\n" + dir->string());
            return kFatalExitStatus;
        } else {
            // Told once the database is open: a folder that cannot be locked (a file system
            // without locks, a folder that cannot be opened) mostly cannot hold the database
            // either, and that step says why.
            unlocked = locked.error().text;
        }
    }

    // 1. The database, before anything else exists.
    auto opened = init_database();
    if (!opened) {
        line(err, fmt::format("Failed to initialize TALVIK Café database subsystem: {}",
                              opened.error()));
        return kFatalExitStatus;
    }
    std::unique_ptr<db::Connection> conn = std::move(opened->conn);
    if (unlocked)
        line(err, fmt::format("Warning: the data folder could not be locked: {}", *unlocked));

    // 2. Jobs a crash left half-printed: no worker of this process is printing them.
    try {
        printing::recover_interrupted_jobs(*conn);
    } catch (const core::AppError& e) {
        line(err, fmt::format("Warning: Failed to recover interrupted print jobs on startup: {}",
                              e.fmt()));
    }

    // 3. Maintenance, while the connection is still ours alone (it may vacuum).
    try {
        const auto report = persistence::run_startup_maintenance(*conn, true);
        line(err, fmt::format("Maintenance: {} print pictures cleared, vacuumed: {}, {} → {} bytes",
                              report.print_payloads_cleared, report.vacuumed, report.bytes_before,
                              report.bytes_after));
    } catch (const core::AppError& e) {
        line(err, fmt::format("Warning: database maintenance failed: {}", e.fmt()));
    }

    // What an export a kill cut off left in the reports folder, swept as the copies' are.
    reports::remove_unfinished_exports(reports::reports_dir());

    // 4. Today's automatic backup, before any window or worker exists.
    startup_auto_backup(*conn, err);

    // The Google Drive settings of the deployment, read once.
    gdrive::configure(gdrive::settings_from_env(err));

    // 5. From here on the connection is reached only through the handle and its lock.
    DbHandle db(std::move(conn));

    // 6. The "print-worker" thread, with its own handle copy; stopped and joined when the
    //    application ends.
    std::optional<PrintWorkerThread> print_worker;
    try {
        print_worker.emplace(db, std::make_shared<platform::CupsAdapter>());
    } catch (const std::system_error&) {
        line(err, "Failed to spawn print worker thread");
        return kFatalExitStatus;
    }

    // The same backup for a program that keeps running past midnight.
    std::optional<DailyBackupThread> daily_backup;
    try {
        daily_backup.emplace(db, err);
    } catch (const std::system_error&) {
        line(err, "Warning: automatic backup thread could not start");
    }

    // 7 and 8. The shared state, what the setup step captures, and the router. (Declared so
    // that the runtime, which waits for calls in flight, goes before the state they use.)
    AppState state{db, std::make_shared<platform::ProcessLauncher>()};
    BarDisplay display;
    AppSlot app_slot;
    auto runtime = std::make_unique<Runtime>();
    SetupValues values{db,      db, db, std::make_shared<std::atomic<bool>>(false), runtime.get(),
                       &display};
    Router router(command_table(), Shared{state, display, *runtime, &app_slot});
    const SetupStep setup_step = [&app_slot, &values](platform::AppHandle& app) {
        app_slot.set(&app);
        setup(app, values);
    };

    // 9. The application context, on a short-lived thread with a large stack.
    std::optional<context::AppContext> ctx;
    bool context_failed = false;
    std::string thread_error;
    const bool started = run_on_thread_with_stack(
        kContextStackBytes,
        [&] {
            try {
                ctx.emplace(options.build_context());
            } catch (...) {
                context_failed = true;
            }
        },
        thread_error);
    if (!started) {
        line(err, fmt::format("unable to create thread with 8MiB stack: {}", thread_error));
        return kFatalExitStatus;
    }
    if (context_failed) {
        line(err, "The generated application context failed during its creation");
        return kFatalExitStatus;
    }

    // The foreign-key check of a file that had nothing to migrate only ever warns, and on a
    // year's file it reads for the better part of a second: it runs beside the first commands,
    // on the read-only connections init_database opened for it. The end of the application cuts
    // it off with the other threads; a start-up that returns instead waits for it.
    std::jthread integrity_check;
    if (opened->integrity_check) {
        integrity_check = core::background_thread<std::jthread>(
            "Foreign key integrity check failed", [&check = *opened->integrity_check] {
                // Behind the start and the first commands whenever they want the processor (the
                // nice value is the thread's own; its helper threads take it on).
                ::setpriority(PRIO_PROCESS, 0, 10);
                check.run();
            });
    }

    // 10. The window's event loop (or the bridge) until the application ends.
    int code = 0;
    try {
        code = options.run_shell(router, *ctx, setup_step);
    } catch (const std::exception& e) {
        line(err, fmt::format("Error while running TALVIK Café application: {}", e.what()));
        return kFatalExitStatus;
    }
    print_worker->stop();
    if (daily_backup) daily_backup->stop();
    if (options.exit_when_loop_ends) {
        // No other shutdown procedure: threads and tasks still running are cut off where they are.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace app
