/*
 * Builds logger names as "<folder id>.<part>" from a function-local static id, which stays
 * "vessik" until set_program_folder_id replaces it.
 */
#include "win32/program_logger.hpp"

namespace vessik::win32 {
namespace {

std::string& folder_id() {
    static std::string id = "vessik";
    return id;
}

}  // namespace

void set_program_folder_id(std::string_view id) { folder_id() = std::string(id); }

Logger program_logger(std::string_view part) {
    std::string name = folder_id();
    name.append(".").append(part);
    return Logger(std::move(name));
}

}  // namespace vessik::win32
