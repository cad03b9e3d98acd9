// ADDRBOOK.QP as the program reads it at start-up, then an insert, an edit
// and the shut-down save (which keeps a damaged file as ADDRBOOK.BAD).
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "store/address_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / qp::kAddressBookFile, data, size);
  qp::AddressBook book;
  (void)book.Load(dir);
  qp::AddressEntry added;
  added.Name = "Fuzzed";
  added.Address = "fuzz@example.org";
  (void)book.Insert(added);
  if (!book.empty()) {
    qp::AddressEntry edited = book.entries().front();
    edited.Name = "~edited";
    (void)book.Replace(0, edited);
    (void)book.Find(book.entries().back().Name.View());
  }
  if (!book.SaveAtExit(dir).ok()) std::abort();
  qp::AddressBook again;
  (void)again.Load(dir);
  return 0;
}
