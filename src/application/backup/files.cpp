#include "application/backup/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "application/common/durable.hpp"
#include "core/app_data_dir.hpp"
#include "core/text.hpp"

namespace backup {

namespace fs = std::filesystem;

namespace {

using persistence::documents_dir;

int digits(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "%Y%m%d-%H%M%S" naming a real calendar date and time, as "%Y-%m-%d %H:%M:%S".
std::optional<std::string> read_stamp(std::string_view s) {
    if (s.size() != 15 || s[8] != '-') return std::nullopt;
    const int y = digits(s, 0, 4), mo = digits(s, 4, 2), d = digits(s, 6, 2);
    const int h = digits(s, 9, 2), mi = digits(s, 11, 2), se = digits(s, 13, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || se < 0) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{y},
                                          std::chrono::month{static_cast<unsigned>(mo)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
    std::string out;
    out.reserve(19);
    out.append(s.substr(0, 4)).append("-").append(s.substr(4, 2)).append("-");
    out.append(s.substr(6, 2)).append(" ").append(s.substr(9, 2)).append(":");
    out.append(s.substr(11, 2)).append(":").append(s.substr(13, 2));
    return out;
}

// The ISO 8601 week-numbering year and week of a "%Y-%m-%d …" text.
std::optional<std::pair<int, unsigned>> iso_week(std::string_view created_at) {
    if (created_at.size() < 10 || created_at[4] != '-' || created_at[7] != '-') return std::nullopt;
    const int y = digits(created_at, 0, 4), m = digits(created_at, 5, 2),
              d = digits(created_at, 8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    const sys_days day_point{ymd};
    // The Thursday of the same Monday-to-Sunday week decides the year.
    const unsigned from_monday = (weekday{day_point}.iso_encoding() - 1);
    const sys_days thursday = day_point - days{from_monday} + days{3};
    const year iso_year = year_month_day{thursday}.year();
    const sys_days first_thursday_week{iso_year / January / 1};
    const auto week = static_cast<unsigned>((thursday - first_thursday_week).count() / 7 + 1);
    return std::pair{static_cast<int>(iso_year), week};
}

std::optional<std::string> refuse_existing(const fs::path& folder, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "the backups folder " + folder.string() + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "the backups folder " + folder.string() + " is not a folder";
    if (st.st_uid != ::geteuid()) {
        return "the backups folder " + folder.string() + " belongs to another user";
    }
    return std::nullopt;
}

// The data folder the shared folder's own copies belong to; nothing while none has claimed it.
std::optional<std::string> folder_owner(const fs::path& shared) {
    std::ifstream in(shared / kOwnerFile, std::ios::binary);
    std::string owner;
    if (!in || !std::getline(in, owner) || owner.empty()) return std::nullopt;
    return owner;
}

// Claims the shared folder for `data`, once: of two data folders claiming at the same time one
// writes the file, the other finds it written.
void claim_folder(const fs::path& shared, const std::string& data) {
    const fs::path file = shared / kOwnerFile;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const std::string line = data + "\n";
    const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!whole) fs::remove(file);
}

// The folder of the Part: the Documents folder's "TALVIK Backups", else "backups" beside the
// database file, else the same below the temporary-files folder. Every data folder of the
// user shares the first and the last.
fs::path shared_backups_dir() {
    if (auto docs = documents_dir()) return *docs / "TALVIK Backups";
    if (auto data = persistence::user_data_home()) return *data / "TALVIK" / "Devu" / "backups";
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / "TALVIK" / "Devu" / "backups";
}

}  // namespace

fs::path backups_dir() {
    const fs::path shared = shared_backups_dir();
    const auto data = persistence::app_data_path();
    if (!data) return shared;
    const std::string mine = data->string();
    auto owner = folder_owner(shared);
    std::error_code ec;
    if (!owner && fs::is_directory(shared, ec) && !refuse_folder(shared)) {
        claim_folder(shared, mine);
        owner = folder_owner(shared);
    }
    if (!owner || *owner == mine) return shared;
    // Named for the data folder's path, the same on every start.
    return shared / ("data-folder-" + persistence::data_folder_tag(*data));
}

std::optional<std::string> refuse_folder(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
    return refuse_existing(folder, st);
}

std::optional<std::string> prepare_folder(const fs::path& folder) {
    // What stands there already is checked first; each missing level is made private, and
    // levels that exist are left as they are.
    if (auto why = refuse_folder(folder)) return why;
    if (auto why = durable::make_folders(folder, 0700)) return why;
    // The first data folder to write into the shared folder keeps its copies there, as every
    // data folder did before the folder was shared out.
    const auto data = persistence::app_data_path();
    if (data && folder == shared_backups_dir() && !folder_owner(folder))
        claim_folder(folder, data->string());
    return std::nullopt;
}

std::string backup_file_name(const std::string& stamp, const std::string& label) {
    return std::string(kFilePrefix) + stamp + "-" + label + std::string(kFileSuffix);
}

std::optional<BackupEntryDto> parse_backup_file_name(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.size() < kFilePrefix.size() + kFileSuffix.size() || !name.starts_with(kFilePrefix) ||
        !name.ends_with(kFileSuffix)) {
        return std::nullopt;
    }
    const std::string_view middle = std::string_view(name).substr(
        kFilePrefix.size(), name.size() - kFilePrefix.size() - kFileSuffix.size());
    const auto created_at = read_stamp(middle.substr(0, 15));
    if (!created_at) return std::nullopt;
    const std::string_view rest = middle.substr(15);
    if (rest.empty() || rest[0] != '-') return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    std::string kind = text::to_upper(text::to_utf8_lossy(rest.substr(1)));
    std::replace(kind.begin(), kind.end(), '-', '_');
    return BackupEntryDto{text::to_utf8_lossy(name),
                          text::to_utf8_lossy(path.string()),
                          static_cast<std::uint64_t>(size),
                          *created_at,
                          std::move(kind),
                          path};
}

std::vector<BackupEntryDto> list_backups(const fs::path& folder) {
    std::vector<BackupEntryDto> out;
    if (refuse_folder(folder)) return out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (auto entry = parse_backup_file_name(it->path())) out.push_back(std::move(*entry));
    }
    std::stable_sort(out.begin(), out.end(), [](const BackupEntryDto& a, const BackupEntryDto& b) {
        if (a.created_at != b.created_at) return a.created_at > b.created_at;
        return a.file_name > b.file_name;
    });
    return out;
}

std::vector<BackupEntryDto> auto_backups_to_prune(const std::vector<BackupEntryDto>& listing) {
    constexpr std::size_t kNewestKept = 7;
    constexpr std::size_t kWeeksKept = 4;
    std::vector<BackupEntryDto> chosen;
    std::vector<std::pair<int, unsigned>> weeks;
    std::size_t seen = 0;
    for (const auto& entry : listing) {
        if (entry.kind != "AUTO") continue;
        if (++seen <= kNewestKept) continue;
        const auto week = iso_week(entry.created_at);
        if (!week || std::find(weeks.begin(), weeks.end(), *week) != weeks.end() ||
            weeks.size() >= kWeeksKept) {
            chosen.push_back(entry);
        } else {
            weeks.push_back(*week);
        }
    }
    return chosen;
}

}  // namespace backup
