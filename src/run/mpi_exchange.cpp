/*
 * Moves fitness values, single integers, candidate summaries and support vectors between rank 0
 * and the other ranks. Every message carries the same tag, so a receive is matched to its send by
 * order alone, and both sides of a pair must change together. Vectors travel as a message of two
 * lengths, then their values in pieces. The calls go through mpi(), so loadMpi() must have
 * succeeded and MPI must be running.
 */
#include "run/mpi_exchange.h"

#include <algorithm>

#include "run/mpi_library.h"

namespace zorvi {

namespace {

constexpr int kTag = 1;
// Long arrays travel in pieces of at most this many values, so that no message nears the int
// count MPI takes.
constexpr std::size_t kPiece = std::size_t{1} << 24;

template <class T>
void sendArray(const std::vector<T>& values, MPI_Datatype type, int to) {
  // Both ends cut alike from the same size: 20,000,000 values go as 16,777,216 and then 3,222,784.
  // An empty array sends no message.
  for (std::size_t at = 0; at < values.size(); at += kPiece) {
    const int count = static_cast<int>(std::min(kPiece, values.size() - at));
    mpi().send(values.data() + at, count, type, to, kTag, MPI_COMM_WORLD);
  }
}

template <class T>
void receiveArray(std::vector<T>& values, MPI_Datatype type, int from) {
  // The vector must already have its final size, as the loop takes its bounds from it and not from
  // the messages.
  for (std::size_t at = 0; at < values.size(); at += kPiece) {
    const int count = static_cast<int>(std::min(kPiece, values.size() - at));
    mpi().recv(values.data() + at, count, type, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
}

// The lengths that announce arrays: two values, the receiver sizes its buffers by them.
void sendLengths(std::int64_t first, std::int64_t second, int to) {
  const std::int64_t lengths[2] = {first, second};
  mpi().send(lengths, 2, MPI_INT64_T, to, kTag, MPI_COMM_WORLD);
}

void receiveLengths(std::int64_t lengths[2], int from) {
  mpi().recv(lengths, 2, MPI_INT64_T, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

}  // namespace

void MpiExchange::sendFitness(const float fitness[4]) {
  // Four messages of one value each, which receiveFitness takes one by one in the same order.
  for (int k = 0; k < 4; ++k) {
    mpi().send(&fitness[k], 1, MPI_FLOAT, 0, kTag, MPI_COMM_WORLD);
  }
}

void MpiExchange::receiveFitness(int from, float fitness[4]) {
  for (int k = 0; k < 4; ++k) {
    mpi().recv(&fitness[k], 1, MPI_FLOAT, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
}

void MpiExchange::sendInt(int to, int value) {
  mpi().send(&value, 1, MPI_INT, to, kTag, MPI_COMM_WORLD);
}

// Listens to rank 0 only, so just a sendInt made there can match it.
int MpiExchange::receiveInt() {
  int value = 0;
  mpi().recv(&value, 1, MPI_INT, 0, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return value;
}

void MpiExchange::sendCandidate(const CandidateSummary& candidate) {
  sendLengths(static_cast<std::int64_t>(candidate.columns.size()),
              static_cast<std::int64_t>(candidate.fingerprints.size()), 0);
  // The objective goes between the lengths and the arrays, where receiveCandidate expects it.
  mpi().send(&candidate.objective, 1, MPI_DOUBLE, 0, kTag, MPI_COMM_WORLD);
  sendArray(candidate.columns, MPI_INT32_T, 0);
  sendArray(candidate.fingerprints, MPI_UINT64_T, 0);
}

CandidateSummary MpiExchange::receiveCandidate(int from) {
  std::int64_t lengths[2] = {0, 0};
  receiveLengths(lengths, from);
  CandidateSummary candidate;
  // Sized before the receives below, which write straight into the vectors' storage.
  candidate.columns.resize(static_cast<std::size_t>(lengths[0]));
  candidate.fingerprints.resize(static_cast<std::size_t>(lengths[1]));
  mpi().recv(&candidate.objective, 1, MPI_DOUBLE, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  receiveArray(candidate.columns, MPI_INT32_T, from);
  receiveArray(candidate.fingerprints, MPI_UINT64_T, from);
  return candidate;
}

void MpiExchange::sendSupport(int to, const std::vector<std::int32_t>& support) {
  // The second length stays 0, because receiveLengths takes two values even for one array.
  sendLengths(static_cast<std::int64_t>(support.size()), 0, to);
  sendArray(support, MPI_INT32_T, to);
}

std::vector<std::int32_t> MpiExchange::receiveSupport() {
  std::int64_t lengths[2] = {0, 0};
  receiveLengths(lengths, 0);
  std::vector<std::int32_t> support(static_cast<std::size_t>(lengths[0]));
  receiveArray(support, MPI_INT32_T, 0);
  return support;
}

}  // namespace zorvi
