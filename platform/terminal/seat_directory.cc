/*
 * Finds console sockets by splitting a directory name, or a path with %n, into a directory and the
 * text around the node number, then scanning that directory. The listing, the existence test and
 * the ownership check share this split, so they look at the same directory. Nothing is kept
 * between calls, so each one sees the file system as it stands.
 */
#include "platform/terminal/seat_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pc {
namespace {

struct Place {
  std::string dir, prefix, suffix;
  bool pattern = false;
};

Place PlaceOf(const std::string& where) {
  Place p;
  p.dir = where;
  p.pattern = where.find("%n") != std::string::npos;
  if (p.pattern) {
    const size_t slash = where.rfind('/');
    // The max keeps the slash for a pattern in the root: "/node%n.sock" gives "/", not an empty
    // name.
    p.dir = slash == std::string::npos ? "." : where.substr(0, std::max<size_t>(slash, 1));
    const std::string name = slash == std::string::npos ? where : where.substr(slash + 1);
    const size_t at = name.find("%n");
    p.prefix = name.substr(0, at);
    p.suffix = name.substr(at + 2);
  }
  return p;
}

}  // namespace

std::vector<std::string> SeatSockets(const std::string& where, bool* denied) {
  const Place place = PlaceOf(where);
  std::vector<std::string> out;
  DIR* d = opendir(place.dir.c_str());
  if (d == nullptr) {
    if (denied) *denied = errno == EACCES || errno == EPERM;
    return out;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (place.pattern) {
      // At least one character must remain for the node, which also keeps prefix and suffix from
      // overlapping. With "node%n.sock" they take 9 characters, so "node12.sock" passes with the
      // middle "12" and "node.sock" does not.
      if (name.size() <= place.prefix.size() + place.suffix.size() || name.rfind(place.prefix, 0) != 0 ||
          name.compare(name.size() - place.suffix.size(), place.suffix.size(), place.suffix) != 0)
        continue;
      const std::string middle =
          name.substr(place.prefix.size(), name.size() - place.prefix.size() - place.suffix.size());
      if (middle.find_first_not_of("0123456789") != std::string::npos) continue;
    }
    const std::string path = place.dir + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a socket is not listed.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) out.push_back(path);
  }
  closedir(d);
  // Text order, not number order: node10.sock comes before node2.sock.
  std::sort(out.begin(), out.end());
  return out;
}

bool SeatPlaceExists(const std::string& where) {
  struct stat st {};
  return stat(PlaceOf(where).dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SeatPlaceProblem(const std::string& where) {
  const std::string dir = PlaceOf(where).dir;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the console-socket directory \"" + dir + "\" is not there";
  if (st.st_uid != geteuid()) return "the console-socket directory \"" + dir + "\" does not belong to this user";
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return "the console-socket directory \"" + dir + "\" may be written by other users (fix it with: chmod go-w " + dir +
           ")";
  return "";
}

}  // namespace pc
