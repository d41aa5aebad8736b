#pragma once
// A hole in per-column storage, for a sweep that deletes columns near the place it works at.
// Without one, deleting a column moves every column right of it, in every row and every tally:
// a cost of the whole width for each deletion. With one, the columns left of the hole's place
// H stay at their own index and those right of it lie size() places further on; a deletion left
// of H moves only the columns between it and H, and the hole grows by one. The hole travels
// right with the sweep, a stretch of columns at a time, and is closed at its end. With no hole
// (size 0) every column lies at its own index and moving H costs nothing.

#include <cstddef>
#include <span>
#include <vector>

namespace zorvi {

// One array of per-column data: the bytes of column x from data + x * perColumn on.
struct ColumnStore {
  char* data;
  std::size_t perColumn;
};

// What an owner of per-column arrays (each part of the live gap tally, the move guard's counts)
// offers, so that its arrays go through the hole with the rows: it names its arrays, hears of a
// removal before it is made, and cuts its arrays once the hole is closed.
class HoleFollower {
 public:
  // Appends the follower's arrays to `out`.
  virtual void columnStores(std::vector<ColumnStore>& out) = 0;
  // The columns `doomed` (ascending) are about to be removed.
  virtual void forgetColumns(std::span<const std::size_t> doomed) = 0;
  // The hole is closed: the arrays hold `width` columns in order, to be cut to that.
  virtual void cutColumns(std::size_t width) = 0;

 protected:
  ~HoleFollower() = default;
};

class ColumnHole {
 public:
  // No hole, in storage of `width` columns, H at the end.
  explicit ColumnHole(std::size_t width = 0) : width_(width), at_(width) {}

  // The number of columns in use; the stores hold width() + size() columns.
  std::size_t width() const { return width_; }
  // H: the columns below it lie at their own index, the others size() places further on.
  std::size_t at() const { return at_; }
  std::size_t size() const { return size_; }

  // Deletes the columns `doomed` (ascending, all below at()) from every store: the columns from
  // the first of them to H close up, and H moves left and the hole grows by their number.
  void remove(std::span<const ColumnStore> stores, std::span<const std::size_t> doomed);
  // Puts H at `to` (at most width()), moving the columns between the old and the new place
  // across the hole.
  void moveTo(std::span<const ColumnStore> stores, std::size_t to);
  // Moves the hole to the end and forgets it: the stores then hold width() columns in order
  // and the owners cut them to that length.
  void close(std::span<const ColumnStore> stores);

 private:
  std::size_t width_;
  std::size_t at_;
  std::size_t size_ = 0;
};

}  // namespace zorvi
