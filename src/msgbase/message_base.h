// MessageBase: the index MSGIDX.DAT and the text file MSGTXT.DAT.
//
// MSGIDX.DAT  one 512-byte MessageEntry record per message, no header.
// MSGIDX.~AT  the same; the new index while it is being saved.
// MSGTXT.DAT
//   offset 0  uint8   open marker: 1 while a thread holds a turn, else 0
//   offset 1  uint16  256 in a new file, never read
//   offset 3  text blocks (text_blocks.h), each at its entry's TextOffset
//
// The text file is only appended to (packing rebuilds it). Every access
// takes a turn: turns are granted strictly in the order they were asked for,
// one at a time, and a free turn is granted at once.
//
// A new message's text block, its index record and its list entry become
// visible as one step to any index save: StoreMessage(s) append the records
// to MSGIDX.DAT and the entries to the message list under the index lock
// that every save takes, so no save can rewrite the index between the two
// (and lose the records it has not seen in the list).
//
// A write, flush or rename the machine refuses (a full or read-only disk,
// an I/O error) comes back as a kIo status naming the file and the reason,
// and leaves both files as they were before the call: a text block written
// half stays unreferenced at the end of MSGTXT.DAT, a record appended half
// is cut off again. On a read-only disk the text file opens for reading
// only and its marker is left as it is.
//
// The base knows the keys (message_keys.h) of the messages it holds, so that
// an import can ask whether an arriving message is one of them
// (HoldsMessage) at the cost of one hash look-up: they are taken from the
// records LoadIndex loads and from every store, as the entries enter the
// list; a failed store adds none. The user's own messages (Outgoing) are no
// keys. A message whose slot the purge has emptied no longer counts, so it
// may arrive again.
//
// Threads: any thread may call any function; the turn and the index lock
// order them. Entries in the list are read and changed by the rules in
// message_list.h.
//
//   qp::MessageBase base(dir);
//   if (!base.IndexExists()) base.Create();
//   std::size_t at = base.StoreMessage(list, entry, lines);   // one turn
//   {
//     qp::MessageBase::Turn turn = base.OpenTextFile();      // many reads
//     qp::TextRead read = base.ReadMessageText(turn, *list.At(at), lines);
//     if (!read.whole()) show(read.problem);
//   }                                                       // turn ends, marker 0
//
// The functions are defined by concern: the files and the turns in
// message_base.cpp, reading texts in message_text_read.cpp, storing in
// message_store.cpp, the index in index_load.cpp and index_save.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "msgbase/message_entry.h"
#include "msgbase/message_keys.h"
#include "msgbase/message_list.h"
#include "msgbase/text_blocks.h"
#include "util/fifo_lock.h"
#include "util/file.h"

namespace qp {

inline constexpr char kIndexFile[] = "MSGIDX.DAT";
inline constexpr char kIndexTempFile[] = "MSGIDX.~AT";
inline constexpr char kTextFile[] = "MSGTXT.DAT";
inline constexpr std::int64_t kTextFileHeadSize = 3;

// How the text of a message was read.
enum class TextReadCode : std::uint8_t {
  kWhole,    // every line the entry counts was read
  kNoBlock,  // no block with the entry's numbers at its TextOffset: no lines
             // (verification can look for the block elsewhere)
  kShort,    // the block is there but MSGTXT.DAT ends inside it: the lines up
             // to the end of the file were read
};

struct TextRead {
  TextReadCode code = TextReadCode::kWhole;
  // Which message could not be read whole and why, for the user; empty when
  // the text is whole.
  std::string problem;

  bool whole() const { return code == TextReadCode::kWhole; }
  // True when the message's block was found (its text may still be short).
  explicit operator bool() const { return code != TextReadCode::kNoBlock; }
};

// Calls a threaded test makes to learn where the message base's users stand.
struct MessageBaseHooks {
  // StoreMessages has appended a batch's records to MSGIDX.DAT and not yet
  // its entries to the list; the index lock is held.
  std::function<void()> records_appended;
  // An index save found the index lock held elsewhere and is about to wait.
  std::function<void()> save_waits;
};

// What loading the index found besides the records. Damage found is told
// in the notice, and the damaged file is kept aside as <NAME>.BAD first
// (util/damaged_file.h) before anything of it is changed.
struct IndexLoad {
  std::size_t loaded = 0;
  bool recovered_from_temp = false;  // MSGIDX.DAT was missing, MSGIDX.~AT used
  std::int64_t torn_bytes = 0;       // a partial last record, dropped
  bool removed_pack_temp = false;    // MSGTXT.$$$ of an unfinished pack removed
  bool finished_pack = false;        // a pack whose index was saved, finished
  // MSGIDX.DAT lists nothing while MSGTXT.DAT holds texts.
  bool empty_index_with_texts = false;
  // Messages whose text would lie past the end of MSGTXT.DAT.
  std::size_t texts_past_end = 0;
  // For the user; empty when nothing needs saying.
  std::string notice;
};

class MessageBase {
 public:
  explicit MessageBase(std::filesystem::path dir);
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path IndexPath() const { return dir_ / kIndexFile; }
  std::filesystem::path TextPath() const { return dir_ / kTextFile; }

  // True when MSGIDX.DAT exists, or MSGIDX.~AT does (an interrupted save that
  // LoadIndex recovers from).
  bool IndexExists() const;

  // Creates an empty MSGIDX.DAT and a 3-byte MSGTXT.DAT, replacing an
  // existing text file.
  void Create();

  // Byte 0 of MSGTXT.DAT, read without a turn: true when the last run ended
  // while the file was open.
  bool ReadOpenMarker() const;

  // A granted turn: MSGTXT.DAT open for reading and writing with its marker
  // set. Ending the turn (destruction or Close) writes the marker back to 0,
  // closes the file and lets the next request in.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    ~Turn();
    void Close();
    File& file() { return file_; }
    bool held() const { return base_ != nullptr; }
    // Why the text file is open for reading only (a read-only disk), as a
    // failure to write it; ok when it is open for writing too.
    const Status& refused() const { return refused_; }

   private:
    friend class MessageBase;
    Turn(MessageBase* base, File file, bool marked)
        : base_(base), file_(std::move(file)), marked_(marked) {}
    MessageBase* base_;
    File file_;
    bool marked_;               // the open marker was set and is to be cleared
    Status refused_;            // why the file is open for reading only, if it is
    std::vector<char> buffer_;  // a message's block as read, kept for the next read
  };

  // Waits for the turn (strict request order) and opens the text file.
  Turn OpenTextFile();
  // OpenTextFile, with a text file the system will not open returned as a
  // status naming it; the turn is then let go again. A text file that opens
  // for reading only (a read-only disk) gives a turn whose writes fail.
  Result<Turn> TryOpenTextFile();

  // Turns asked for and not yet ended (the one held included).
  std::size_t RequestedTurns() const;

  // Reads the entry's lines into `lines` (appended) when the block head at
  // TextOffset carries the entry's numbers. kNoBlock, with `lines`
  // unchanged, when it does not (or the file ends before the head); kShort,
  // with the lines the file still holds, when the file ends before the
  // entry's LineCount lines. The caller reads the entry's text location
  // within the turn (see message_list.h).
  TextRead ReadMessageText(Turn& turn, const MessageEntry& entry, TextLines& lines);
  TextRead ReadMessageText(const MessageEntry& entry, TextLines& lines);
  // The same with `lines` replaced, not appended to (and emptied on
  // kNoBlock); its strings are reused, so a reader of many messages keeps
  // their storage instead of allocating each line again.
  TextRead ReadMessageTextReusing(Turn& turn, const MessageEntry& entry, TextLines& lines);

  // Appends a block for the entry's text at the end of the text file, sets
  // TextOffset, LineCount and TextSize, appends the entry's record to
  // MSGIDX.DAT and the entry to `list`, and returns its list position. Lines
  // longer than 255 characters are continued on further lines and 0 bytes
  // become blanks, so nothing typed or imported is lost. On a machine
  // failure nothing is added to `list` (see above).
  Result<std::size_t> TryStoreMessage(Turn& turn, MessageList& list, MessageEntry entry,
                                      const TextLines& lines);
  Result<std::size_t> TryStoreMessage(MessageList& list, MessageEntry entry,
                                      const TextLines& lines);
  // TryStoreMessage for many messages at once (an import's batch): the same
  // bytes, with one write to each file; entries[i] gets lines[i]. Returns the
  // list position of the first; `entries` is left empty when stored.
  Result<std::size_t> TryStoreMessages(Turn& turn, MessageList& list,
                                       std::vector<MessageEntry>& entries,
                                       std::span<const TextLines> lines);
  // TryStoreMessages with the texts already built as blocks: entries[i] gets
  // block i (as many blocks as entries). The same bytes, writes and order.
  // `blocks` is left empty.
  Result<std::size_t> TryStoreBlocks(Turn& turn, MessageList& list,
                                     std::vector<MessageEntry>& entries, TextBlocks& blocks);

  // The same, ending the program on a machine failure: for tests and tools
  // that build a base, never for the program's own stores.
  std::size_t StoreMessage(Turn& turn, MessageList& list, MessageEntry entry,
                           const TextLines& lines);
  std::size_t StoreMessage(MessageList& list, MessageEntry entry, const TextLines& lines);
  std::size_t StoreMessages(Turn& turn, MessageList& list, std::vector<MessageEntry>& entries,
                            std::span<const TextLines> lines);
  std::size_t StoreBlocks(Turn& turn, MessageList& list, std::vector<MessageEntry>& entries,
                          TextBlocks& blocks);

  // Stores a new text for an entry of `list` as StoreMessage does, without
  // the index append: the new offset and sizes are set under the list's edit
  // lock and reach MSGIDX.DAT with the next index save. On a machine failure
  // the entry keeps its old text.
  Status TryReplaceMessageText(MessageList& list, MessageEntry& entry, const TextLines& lines);
  void ReplaceMessageText(MessageList& list, MessageEntry& entry, const TextLines& lines);

  // Flushes MSGTXT.DAT to the disk: every text stored so far survives a
  // power cut. Before anything that held the texts (a packet) is deleted.
  Status FlushTexts();

  // Appends every record of MSGIDX.DAT to `list`. See IndexLoad for the
  // damaged cases that are mended instead of ending the program, and for
  // what is found of a pack that did not finish (MSGTXT.$$$).
  IndexLoad LoadIndex(MessageList& list);

  // Writes every present entry without Deleted, in list order, to MSGIDX.~AT,
  // flushes it to disk and renames it over MSGIDX.DAT. Each entry is read
  // under the list's edit lock. Never runs at the same time as another save
  // or a store. When MSGIDX.DAT already holds exactly those records (stores
  // appended them, nothing changed since), it is flushed to disk in place
  // instead, and a MSGIDX.~AT left by an interrupted save is deleted.
  // A failure of the machine (a full or read-only disk, an I/O error) comes
  // back as kIo naming MSGIDX.DAT and the reason; MSGIDX.DAT is then as it
  // was and no MSGIDX.~AT is left.
  Status TrySaveIndex(const MessageList& list);
  // TrySaveIndex, ending the program on failure.
  void SaveIndex(const MessageList& list);

  // True when `list` holds the message `arriving` (whose KeyHash is
  // `hash`) stands for by `rule`: an entry loaded by LoadIndex or stored
  // since, still in its slot, not the user's own (Outgoing), whose fields
  // agree (read under the list's edit lock). Deleted entries the purge has
  // not removed yet count. One hash look-up, from any thread, also while
  // another thread stores.
  bool HoldsMessage(const MessageList& list, const MessageEntry& arriving, std::uint64_t hash,
                    DuplicateRule rule) const;
  // HoldsMessage for a batch of arriving messages at once (hashes[i] is the
  // KeyHash of arriving[i]; 0 asks nothing): held[i] tells whether `list`
  // holds arriving[i]. One lock for the batch, and the look-ups overlap
  // their waits for memory.
  void FindHeld(const MessageList& list, std::span<const MessageEntry> arriving,
                std::span<const std::uint64_t> hashes, DuplicateRule rule,
                std::vector<bool>& held) const;
  // The entry at `position` of `list` no longer counts for HoldsMessage:
  // it was marked deleted because its text was lost, and its message is to
  // be stored again.
  void ForgetMessage(const MessageList& list, std::size_t position);

  // Before any other thread uses the message base.
  void SetHooksForTesting(MessageBaseHooks hooks) { hooks_ = std::move(hooks); }

  // Called on the storing thread after each store has put its entries into
  // the list (positions [first, first + count)), with no lock of the base
  // held: how the window learns that its counts changed while an import
  // runs. Set before other threads use the base; it must not block.
  using StoredObserver = std::function<void(std::size_t first, std::size_t count)>;
  void SetStoredObserver(StoredObserver observer) { stored_ = std::move(observer); }

 private:
  friend class Turn;
  // ReadMessageText, its lines stored into `lines` from position `first` on
  // (the strings there reused) and `lines` cut after the last one.
  TextRead ReadText(Turn& turn, const MessageEntry& entry, TextLines& lines, std::size_t first);
  // Appends the blocks of `entries` at the end of the text file; each entry
  // takes its block's offset, line count and size.
  Status AppendBlocks(File& file, std::span<MessageEntry> entries,
                      std::span<const TextLines> lines);
  // Writes the blocks at the end of the text file; entry i takes block i's
  // offset, line count and size.
  static Status WriteBlocks(File& file, std::span<MessageEntry> entries, TextBlocks& blocks);
  // Appends the records of `entries` to MSGIDX.DAT and the entries to `list`
  // as one step with respect to any index save, and their keys to keys_.
  Result<std::size_t> AppendToIndexAndList(MessageList& list, std::vector<MessageEntry>& entries);
  // Adds the keys of entries[i] as list position first + i; `hashes[i]` is
  // entries[i]'s KeyHash, 0 for an entry that is no key. Takes keys_mutex_.
  void AddKeys(std::size_t first, const std::vector<std::uint64_t>& hashes);
  // The KeyHash of each entry, 0 for an Outgoing one, into `hashes`.
  static void HashKeys(std::span<const MessageEntry> entries, std::vector<std::uint64_t>& hashes);
  // HoldsMessage with keys_mutex_ held.
  bool HeldLocked(const MessageList& list, const MessageEntry& arriving, std::uint64_t hash,
                  DuplicateRule rule) const;
  // After an append to `index` (MSGIDX.DAT): starts writing the appended
  // whole pages to disk once enough of them wait.
  void StartIndexWriteback(File& index);
  // The records a save writes for list positions [first, first + chunk) in
  // `buffer`; returns the bytes used.
  static std::size_t EncodeChunk(const MessageList& list, std::size_t first, std::uint8_t* buffer);
  // True when `index` (MSGIDX.DAT) holds exactly the records a save would
  // write; `buffer` has room for a chunk of them.
  bool IndexHolds(const MessageList& list, const File& index, std::uint8_t* buffer);
  // The save when `index` (MSGIDX.DAT) holds exactly its records: flushes it
  // where it is, closes it and deletes a MSGIDX.~AT left by an interrupted
  // save; `saved` tells whether it did. Nothing is changed when it holds
  // others.
  Status SaveInPlace(const MessageList& list, File& index, std::uint8_t* buffer, bool& saved);
  // The save through MSGIDX.~AT, flushed and renamed over MSGIDX.DAT; returns
  // the bytes written.
  Result<std::int64_t> SaveByRename(const MessageList& list, std::uint8_t* buffer);
  void ReleaseTurn(File& file, bool marked);
  // Steps of LoadIndex (index_load.cpp): a MSGTXT.$$$ left by a pack is
  // finished or removed; the text file is checked against the records.
  void FinishInterruptedPack(const std::vector<MessageEntry>& entries, IndexLoad& result);
  void CheckTextsOfIndex(const std::vector<MessageEntry>& entries, IndexLoad& result);

  // Index records are loaded, made and compared this many at a time: 256 KB,
  // which stays in the processor's cache.
  static constexpr std::size_t kRecordsPerChunk = 512;

  const std::filesystem::path dir_;

  // The turns of the text file, granted in request order.
  FifoLock turns_;

  // The index lock: serialises stores (record and entry appended together)
  // and index saves. Taken before the list's own locks.
  std::mutex index_mutex_;
  // Guarded by index_mutex_: MSGIDX.DAT up to here was on the disk when
  // loaded or saved, or has had its writing started.
  std::int64_t index_writeback_from_ = 0;
  // Buffers a store builds its text blocks and index records in, reused from
  // store to store. Only the holder of the text file turn touches them.
  TextBlocks text_scratch_;
  std::vector<std::uint8_t> index_scratch_;
  std::vector<std::uint64_t> hash_scratch_;
  // The keys of the messages loaded and stored: KeyHash → list position.
  // Added to under the index lock (as the entries enter the list), read by
  // HoldsMessage without it. Guarded by keys_mutex_, which is taken after
  // the index lock and before the list's locks.
  mutable std::mutex keys_mutex_;
  KeyTable keys_;
  MessageBaseHooks hooks_;  // set before other threads start, then only read
  StoredObserver stored_;   // the same
};

}  // namespace qp
