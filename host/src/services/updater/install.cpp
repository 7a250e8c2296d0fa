#include "services/updater/install.h"

#include <fstream>

#include <sodium.h>

#include "services/updater/zip_extract.h"

namespace velumo::updater {
namespace {

std::string random_suffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) {
    // Without an entropy source randombytes aborts; nothing better can be done here.
  }
  std::string out;
  for (int i = 0; i < 6; ++i) out += kChars[randombytes_uniform(62)];
  return out;
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("failed to create " + path.string());
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return fail("failed to write " + path.string());
  return {};
}

}  // namespace

Result<std::filesystem::path> make_update_folder(const std::filesystem::path& temp_root, const std::string& product,
                                                 const std::string& version) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto folder = temp_root / (product + "-" + version + "-updater-" + random_suffix());
    // create_directory reports false for an existing path: a new name is drawn, so a
    // folder (or link) planted under a predictable name is never used.
    if (std::filesystem::create_directory(folder, ec)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   ec);
      return folder;
    }
    if (ec) return fail(ec.message());
  }
  return fail("failed to create a temporary folder for the update");
}

Result<std::filesystem::path> find_archive_installer(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    const auto ext = path.extension().string();
    if ((ext == ".exe" || ext == ".msi") && it->is_regular_file(ec)) return path;
  }
  if (ec) return fail(ec.message());
  return fail("binary for the current target not found in the archive");
}

Result<InstallPlan> prepare_install(std::span<const std::uint8_t> bytes, const std::string& product,
                                    const std::string& version, const WindowsSettings& windows,
                                    const std::vector<std::string>& program_args,
                                    const std::filesystem::path& temp_root,
                                    const std::optional<std::string>& system_root) {
  auto kind = detect_package_kind(bytes);
  if (!kind) return std::unexpected(kind.error());
  auto folder = make_update_folder(temp_root, product, version);
  if (!folder) return std::unexpected(folder.error());

  InstallPlan plan;
  plan.folder = *folder;
  if (*kind == PackageKind::kZip) {
    if (auto extracted = extract_zip(bytes, plan.folder); !extracted) return std::unexpected(extracted.error());
    auto found = find_archive_installer(plan.folder);
    if (!found) return std::unexpected(found.error());
    plan.installer = *found;
    plan.kind = found->extension() == ".msi" ? PackageKind::kMsi : PackageKind::kNsis;
  } else {
    plan.kind = *kind;
    plan.installer = plan.folder / (product + "-" + version + "-installer" + (*kind == PackageKind::kMsi ? ".msi" : ".exe"));
    if (auto written = write_file(plan.installer, bytes); !written) return std::unexpected(written.error());
  }

  if (plan.kind == PackageKind::kMsi) {
    plan.command.file = msiexec_program(system_root);
    plan.command.parameters = join_parameters(
        msi_arguments(windows.install_mode, plan.installer.string(), program_args, windows.installer_args));
  } else {
    plan.command.file = plan.installer.string();
    plan.command.parameters = join_parameters(nsis_arguments(windows.install_mode, program_args, windows.installer_args));
  }
  return plan;
}

Result<void> install_package(std::span<const std::uint8_t> bytes, const PendingUpdate& update,
                             const std::string& product, const std::filesystem::path& temp_root,
                             process::ExitController& exit) {
  std::vector<std::string> program_args;
  if (update.args.size() > 1) program_args.assign(update.args.begin() + 1, update.args.end());
  auto& launcher = exit.launcher();
  auto plan = prepare_install(bytes, product, update.version.to_string(), update.windows, program_args, temp_root,
                              launcher.environment("SYSTEMROOT"));
  if (!plan) return std::unexpected(plan.error());
  if (auto startable = launcher.can_shell_execute(plan->command); !startable) {
    // Nothing of this attempt is left behind: the folder is ours and the installer in it
    // can never run here.
    std::error_code ec;
    std::filesystem::remove_all(plan->folder, ec);
    return std::unexpected(startable.error());
  }
  exit.run_cleanup();
  (void)launcher.shell_execute(plan->command);
  launcher.exit_process(0);
  return {};
}

}  // namespace velumo::updater
