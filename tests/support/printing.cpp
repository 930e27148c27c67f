/*
 * Draws a canvas to a PNG, plays the printer, inserts printer and job rows, and runs the print
 * worker on a thread. A test inserts a printer and a job through its connection, then starts the
 * worker with a FakePrinter as its adapter. What the worker sends is recorded there under a lock,
 * and the test reads it back as a copy. The worker and its owner share one stop signal, which is
 * set before the thread is joined.
 */
#include "support/printing.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/time_text.hpp"
#include "support/bounded.hpp"

namespace test_support {

std::filesystem::path write_png(const raster::Canvas& canvas, const std::string& name) {
    const std::filesystem::path dir = TALVIK_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / (name + ".png");

    // Opened before the libpng structs exist, so the throw below has nothing of theirs to free;
    // from here the file closes on every return or throw.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the first call that
    // writes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed on " + path.string());
    }
    png_init_io(png, file.get());
    const auto width = static_cast<png_uint_32>(canvas.width());
    // A PNG cannot be 0 rows high: an empty canvas is written as one blank row.
    const auto height = static_cast<png_uint_32>(std::max<std::size_t>(canvas.height(), 1));
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width);
    for (png_uint_32 y = 0; y < height; ++y) {
        for (png_uint_32 x = 0; x < width; ++x) {
            // Canvas values count ink while gray PNG samples count light, hence the inversion: 255
            // (full ink) becomes 0 (black), 0 becomes 255 (white). With no canvas rows, y = 0
            // already fails the test and the single row is all white.
            row[x] = y < canvas.height() ? static_cast<png_byte>(255 - canvas.at(x, y)) : 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return path;
}

void FakePrinter::print_raw(const std::string& printer, const std::string& document,
                            const std::vector<std::uint8_t>& bytes) {
    PrintCall call{printer, document, bytes};
    {
        // The lock ends before the response runs, so a response may itself call calls(). The call
        // is recorded first, so one answered with an exception is still listed.
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    if (respond_) respond_(call);
}

std::vector<PrintCall> FakePrinter::calls() const {
    // The copy is made under the lock, so the caller can walk it while the worker goes on adding
    // calls.
    std::lock_guard lock(mutex_);
    return calls_;
}

std::int64_t add_printer(db::Connection& conn, const std::string& name, const std::string& endpoint,
                         std::int64_t is_enabled) {
    db::run(
        conn,
        "INSERT INTO printers (name, role, endpoint, is_enabled) VALUES (?1, 'RECEIPT', ?2, ?3)",
        name, endpoint, is_enabled);
    return conn.last_insert_rowid();
}

std::int64_t queue_job(db::Connection& conn, std::optional<std::int64_t> printer_id,
                       const std::vector<std::uint8_t>& payload, const std::string& job_type,
                       int max_attempts) {
    // Values are bound by number, not by column order: the payload is passed fourth, for ?4,
    // though the signature has it third.
    db::run(conn,
            "INSERT INTO print_jobs (order_id, printer_id, job_type, status, attempt_count, "
            "max_attempts, raw_payload, created_at) VALUES (NULL, ?1, ?2, 'QUEUED', 0, ?3, ?4, ?5)",
            printer_id, job_type, max_attempts, payload, time_text::now_utc_sql());
    return conn.last_insert_rowid();
}

// The lambda holds its own share of the stop signal and the adapter. stop_ is declared before
// thread_, so it is already set when the thread starts.
RunningPrintWorker::RunningPrintWorker(worker::WithDatabase with_db,
                                       std::shared_ptr<platform::PrinterAdapter> adapter,
                                       worker::WorkerTiming timing)
    : thread_([with_db = std::move(with_db), adapter = std::move(adapter), timing, stop = stop_] {
          worker::run_print_worker(with_db, adapter, stop, timing);
      }) {}

void RunningPrintWorker::stop() {
    stop_->stop();
    // After a first stop the thread is joined and no longer joinable, so the destructor's stop()
    // after an explicit one ends here.
    if (!thread_.joinable()) return;
    stops_within("the print worker", [this] { thread_.join(); });
}

}  // namespace test_support
