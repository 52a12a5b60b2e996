// Positioning and reading: natural order and tag order, seeks, fields and expressions. Every
// move computes a new Position and hands it back through Table::Read, which commits it only if
// the data it came from was current.

#include <cstring>

#include "xbase/field_codec.h"
#include "xbase/table.h"

namespace xbase {
namespace {

// Finds which record of a table is current and answers questions about it. The public moves pass a
// lambda to Read; it picks the natural or the tag variant by order_ and fills a Position through
// Land or SetEof. Tag moves also keep a tree cursor in that Position, and SettleOnCursor turns
// cursor entries into loaded records. A move to the top can be left pending, so calls that depend
// on the position resolve it first, while GoTop, GoBottom, GoTo and Seek simply drop it. Field and
// expression reads then work on the record bytes held in pos_.
constexpr size_t kExpressionCacheSize = 8;

// The record number follows the key bytes, high byte first: 00 00 01 02 gives 1 * 256 + 2 = 258.
uint32_t RecordOfEntry(const uint8_t* entry, int key_length) {
  const uint8_t* p = entry + key_length;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

Status Table::LoadRecord(uint32_t record, std::string* out) {
  out->resize(layout_.record_length);
  return records_.Read(RecordOffset(record), layout_.record_length, out->data());
}

// Reads just the flag byte at the start of the record, so a scan over many deleted records does
// not load each one whole. With deleted records shown, the file is not touched.
Status Table::Hidden(uint32_t record, bool* hidden) {
  if (!settings_->deleted_hidden) {
    *hidden = false;
    return Status::Ok();
  }
  char flag = ' ';
  XBASE_RETURN_IF_ERROR(records_.Read(RecordOffset(record), 1, &flag));
  *hidden = flag == dbf::kDeletedFlag;
  return Status::Ok();
}

// End of file is one past the last record: in a table of 10, recno becomes 11. The record becomes
// the blank one, so field reads there decode blank bytes instead of the last record visited.
// Callers that also want bof must set it afterwards, since it is cleared here.
void Table::SetEof(Position* p) {
  p->recno = count_ + 1;
  p->eof = true;
  p->bof = false;
  p->record = blank_;
  p->cursor.valid = false;
  p->loaded_epoch = epoch_;
}

// The load comes first, so a failed read leaves recno and the flags as they were. The cursor is
// left alone: natural moves invalidate it themselves, and SettleOnCursor marks it valid after
// landing.
Status Table::Land(Position* p, uint32_t record) {
  XBASE_RETURN_IF_ERROR(LoadRecord(record, &p->record));
  p->recno = record;
  p->eof = p->bof = false;
  p->loaded_epoch = epoch_;
  return Status::Ok();
}

Status Table::NaturalTop(Position* p) {
  p->cursor.valid = false;
  for (uint32_t r = 1; r <= count_; ++r) {
    bool hidden = false;
    XBASE_RETURN_IF_ERROR(Hidden(r, &hidden));
    if (!hidden) return Land(p, r);
  }
  // An empty table, or one whose records are all hidden, is at both ends at once. SetEof clears
  // bof, so bof is set after it.
  SetEof(p);
  p->bof = true;
  return Status::Ok();
}

Status Table::NaturalBottom(Position* p) {
  p->cursor.valid = false;
  for (uint32_t r = count_; r >= 1; --r) {
    bool hidden = false;
    XBASE_RETURN_IF_ERROR(Hidden(r, &hidden));
    if (!hidden) return Land(p, r);
  }
  SetEof(p);
  p->bof = true;
  return Status::Ok();
}

// Hidden records are passed over without counting as steps. With 5 records, number 4 hidden and
// the position at end of file, a count of -2 starts at 6, steps to 5, passes 4 and lands on 3.
Status Table::NaturalSkip(Position* p, int64_t count) {
  p->cursor.valid = false;
  // A skip of zero reloads the current record; at end of file, or past the last record, there is
  // nothing to load.
  if (count == 0) return p->eof || p->recno > count_ ? Status::Ok() : Land(p, p->recno);
  if (count > 0) {
    if (p->eof) return Status::Ok();
    // 64 bits wide, so that stepping past a count of UINT32_MAX does not wrap to 0.
    uint64_t r = p->recno;
    for (int64_t step = 0; step < count; ++step) {
      bool hidden = true;
      while (hidden) {
        if (++r > count_) {
          SetEof(p);
          return Status::Ok();
        }
        XBASE_RETURN_IF_ERROR(Hidden(static_cast<uint32_t>(r), &hidden));
      }
    }
    return Land(p, static_cast<uint32_t>(r));
  }
  int64_t r = p->eof ? int64_t{count_} + 1 : p->recno;
  for (int64_t step = 0; step < -count; ++step) {
    bool hidden = true;
    while (hidden) {
      if (--r < 1) {
        XBASE_RETURN_IF_ERROR(NaturalTop(p));
        // NaturalTop ends in Land or SetEof, and Land clears bof, so the mark for having run off
        // the start goes on last.
        p->bof = true;
        return Status::Ok();
      }
      XBASE_RETURN_IF_ERROR(Hidden(static_cast<uint32_t>(r), &hidden));
    }
  }
  return Land(p, static_cast<uint32_t>(r));
}

// Moves c off entries whose records are hidden (deleted, with deleted records hidden), in the
// direction given. An entry naming a record the table does not hold means the index is wrong.
Status Table::SettleOnCursor(Position* p, BTree& tree, const TreeRoot& root, bool forward,
                             bool ok) {
  Cursor& c = p->cursor;
  while (ok) {
    const uint32_t record = RecordOfEntry(tree.EntryAt(c), tree.key_length());
    if (record < 1 || record > count_) {
      return Status::IndexDamaged("an entry names record " + std::to_string(record) +
                                  " of a table of " + std::to_string(count_));
    }
    XBASE_RETURN_IF_ERROR(Land(p, record));
    if (!settings_->deleted_hidden || p->record[0] != dbf::kDeletedFlag) {
      c.valid = true;
      p->cursor_version = active_index()->version();
      return Status::Ok();
    }
    // When the entries run out, p still holds the last hidden record that was landed on. A caller
    // that sees an invalid cursor must therefore replace the position, with SetEof or TagTop.
    XBASE_RETURN_IF_ERROR(forward ? tree.Next(root, &c, &ok) : tree.Prev(root, &c, &ok));
  }
  c.valid = false;
  return Status::Ok();
}

// SetOrder has already checked the tag, but the index in use can change later, for instance when
// CreateTag drops memory_index_. Each tag move therefore checks again before it indexes the trees.
Status Table::CheckOrder() const {
  const Index* index = memory_index_ != nullptr ? memory_index_.get() : index_.get();
  if (order_ >= 2 && (index == nullptr || order_ - 2 >= index->tag_count())) {
    return Status::Fail(Failure::kBadArgument, "the tag of the current order is gone");
  }
  return Status::Ok();
}

Status Table::TagTop(Position* p, bool bottom) {
  XBASE_RETURN_IF_ERROR(CheckOrder());
  Index* index = active_index();
  const int t = order_ - 2;
  BTree& tree = index->tree(t);
  const TreeRoot& root = index->root(t);
  bool ok = false;
  XBASE_RETURN_IF_ERROR(bottom ? tree.Last(root, &p->cursor, &ok)
                               : tree.First(root, &p->cursor, &ok));
  // From the top the search for a visible record runs forward, from the bottom backward, so it
  // moves into the tag and not off its end.
  XBASE_RETURN_IF_ERROR(SettleOnCursor(p, tree, root, !bottom, ok));
  if (!p->cursor.valid) {
    SetEof(p);
    p->bof = true;
  }
  return Status::Ok();
}

// Works in two stages: put the cursor on a known entry, counting that as a step if it already
// moved, then walk the remaining steps. Running out forward gives end of file; running out
// backward gives the first visible entry with bof set.
Status Table::TagSkip(Position* p, int64_t count) {
  XBASE_RETURN_IF_ERROR(CheckOrder());
  Index* index = active_index();
  const int t = order_ - 2;
  BTree& tree = index->tree(t);
  const TreeRoot& root = index->root(t);
  if (count == 0) return p->eof || p->recno > count_ ? Status::Ok() : Land(p, p->recno);
  const bool forward = count > 0;
  int64_t steps = forward ? count : -count;
  Cursor& c = p->cursor;
  bool ok = false;
  if (p->eof) {
    if (forward) return Status::Ok();
    XBASE_RETURN_IF_ERROR(tree.Last(root, &c, &ok));
    // End of file lies just after the last entry, so reaching that entry uses up one step: a count
    // of -1 from there needs no further move.
    --steps;
    XBASE_RETURN_IF_ERROR(SettleOnCursor(p, tree, root, false, ok));
    // The cursor is trusted only while the index version is the one it was settled under;
    // otherwise its place in the tree may no longer be right.
    ok = c.valid;
  } else if (c.valid && p->cursor_version == index->version()) {
    ok = true;
  } else {
    // Find the current record's place in the tag again (the tree changed, or the record was
    // reached in another way): from its entry, even when the tag does not hold it.
    std::array<uint8_t, kMaxEntrySize> entry;
    index->tag(t).MakeEntry(p->record.data(), p->recno, entry.data());
    if (forward) {
      XBASE_RETURN_IF_ERROR(tree.SeekAtLeast(root, entry.data(), &c, &ok));
      const bool on_current = ok && std::memcmp(tree.EntryAt(c), entry.data(),
                                                static_cast<size_t>(tree.entry_size())) == 0;
      // If the tag lacks the current record's entry, the seek has already landed on the one after
      // its place, which is the first step. With a count of 1, nothing is left to walk.
      if (!on_current) {
        --steps;
        XBASE_RETURN_IF_ERROR(SettleOnCursor(p, tree, root, true, ok));
        ok = c.valid;
      }
    } else {
      // SeekBelow lands before the current entry whether or not the tag holds it, so this counts
      // as a step in both cases.
      XBASE_RETURN_IF_ERROR(tree.SeekBelow(root, entry.data(), &c, &ok));
      --steps;
      XBASE_RETURN_IF_ERROR(SettleOnCursor(p, tree, root, false, ok));
      ok = c.valid;
    }
  }
  while (ok && steps > 0) {
    XBASE_RETURN_IF_ERROR(forward ? tree.Next(root, &c, &ok) : tree.Prev(root, &c, &ok));
    XBASE_RETURN_IF_ERROR(SettleOnCursor(p, tree, root, forward, ok));
    ok = c.valid;
    --steps;
  }
  if (ok) return Status::Ok();
  if (forward) {
    SetEof(p);
    return Status::Ok();
  }
  XBASE_RETURN_IF_ERROR(TagTop(p, false));
  p->bof = true;
  return Status::Ok();
}

Status Table::TagSeek(Position* p, const std::string& key) {
  XBASE_RETURN_IF_ERROR(CheckOrder());
  Index* index = active_index();
  const int t = order_ - 2;
  const Tag& tag = index->tag(t);
  BTree& tree = index->tree(t);
  const TreeRoot& root = index->root(t);
  bool beyond = false;
  const std::string sought = tag.SeekKey(key, &beyond);
  // The smallest entry that starts with the sought key; or, when the key asked for holds more
  // than the tag's keys do, the first entry past every key that starts with it.
  std::array<uint8_t, kMaxEntrySize> target;
  // Zeros after the sought bytes sort at or before every entry with that prefix, so the seek finds
  // the first of them; 0xFF bytes sort after them.
  std::memset(target.data(), beyond ? 0xFF : 0x00, static_cast<size_t>(tree.entry_size()));
  std::memcpy(target.data(), sought.data(), sought.size());
  bool ok = false;
  XBASE_RETURN_IF_ERROR(tree.SeekAtLeast(root, target.data(), &p->cursor, &ok));
  XBASE_RETURN_IF_ERROR(SettleOnCursor(p, tree, root, true, ok));
  // Only the sought bytes are compared, so a sought key shorter than the tag's keys matches by
  // prefix. A key marked beyond never counts as found, whatever entry follows it.
  p->found = p->cursor.valid && !beyond &&
             std::memcmp(tree.EntryAt(p->cursor), sought.data(), sought.size()) == 0;
  // With approximate_ set, a miss stays on the next visible entry: found is false, yet Seek
  // reports positioned as true. Without it, or with no entry left, a miss goes to end of file.
  if (!p->found && !(p->cursor.valid && approximate_)) SetEof(p);
  return Status::Ok();
}

Status Table::ResolvePendingTop() {
  if (!pending_top_) return Status::Ok();
  // Cleared before the move, so that the pending state cannot lead back here.
  pending_top_ = false;
  return GoTop();
}

int Table::FieldIndex(const std::string& name) {
  // Besides having no first or last character to hash, an empty name would match a slot that has
  // never been filled.
  if (name.empty()) return -1;
  // Picks one slot from the length and the end characters: "NAME" gives 4 * 31 + 78 * 7 + 69 =
  // 739, taken modulo the number of slots. Names that share a slot overwrite each other, which
  // costs another Find but never a wrong answer, since the full name is compared.
  const size_t slot = (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                       static_cast<unsigned char>(name.back())) %
                      spellings_.size();
  Spelling& s = spellings_[slot];
  if (s.name == name) return s.field;
  s.name = name;
  s.field = layout_.schema.Find(name);
  return s.field;
}

int Table::OrderOfTag(const std::string& name) const {
  const Index* index = memory_index_ != nullptr ? memory_index_.get() : index_.get();
  if (index == nullptr) return 0;
  const int t = index->FindTag(name);
  // Orders from 2 up stand for tags, so tag 0 is order 2. An unknown tag, or a table without an
  // index, gives 0, the natural order.
  return t < 0 ? 0 : t + 2;
}

Status Table::SetOrder(int order) {
  if (order < 0) return Status::Fail(Failure::kBadArgument, "no order " + std::to_string(order));
  if (order >= 2) {
    Index* index = active_index();
    if (index == nullptr || order - 2 >= index->tag_count()) {
      return Status::Fail(Failure::kBadArgument, "the table has no order " + std::to_string(order));
    }
  }
  order_ = order;
  // The record stays current, but the cursor belonged to the old order. The next TagSkip finds the
  // record's place in the new tag from its entry.
  pos_.cursor.valid = false;
  return Status::Ok();
}

Status Table::GoTop() {
  pending_top_ = false;
  return Read([this](Position* p) {
    p->found = false;
    return order_ >= 2 ? TagTop(p, false) : NaturalTop(p);
  });
}

Status Table::GoBottom() {
  pending_top_ = false;
  return Read([this](Position* p) {
    p->found = false;
    return order_ >= 2 ? TagTop(p, true) : NaturalBottom(p);
  });
}

Status Table::GoTo(int64_t record) {
  pending_top_ = false;
  return Read([this, record](Position* p) {
    p->found = false;
    p->cursor.valid = false;
    // A number outside the table is not an error: it gives end of file. A deleted record in range
    // is landed on even when deleted records are hidden.
    if (record < 1 || record > count_) {
      SetEof(p);
      return Status::Ok();
    }
    return Land(p, static_cast<uint32_t>(record));
  });
}

Status Table::Skip(int64_t count) {
  // A pending move to the top has to happen first, since the steps count from there.
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  return Read([this, count](Position* p) {
    p->found = false;
    return order_ >= 2 ? TagSkip(p, count) : NaturalSkip(p, count);
  });
}

Status Table::Seek(const std::string& key, bool* positioned) {
  pending_top_ = false;
  *positioned = false;
  if (order_ < 2) return Status::Fail(Failure::kBadArgument, "seek needs a tag as the order");
  XBASE_RETURN_IF_ERROR(Read([this, &key](Position* p) { return TagSeek(p, key); }));
  *positioned = !pos_.eof;
  return Status::Ok();
}

bool Table::Bof() {
  // If the pending move fails, both Bof and Eof answer true, which ends a loop that runs until
  // either one.
  if (!ResolvePendingTop().ok()) return true;
  return pos_.bof;
}

bool Table::Eof() {
  if (!ResolvePendingTop().ok()) return true;
  return pos_.eof;
}

uint32_t Table::RecNo() {
  ResolvePendingTop();
  return pos_.recno;
}

Status Table::RecordCount(uint32_t* count) {
  XBASE_RETURN_IF_ERROR(Refresh());
  *count = count_;
  return Status::Ok();
}

Status Table::Deleted(bool* deleted) {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  XBASE_RETURN_IF_ERROR(Refresh());
  *deleted = !pos_.eof && pos_.record[0] == dbf::kDeletedFlag;
  return Status::Ok();
}

Status Table::ReadInteger(int field, int32_t* value) {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  XBASE_RETURN_IF_ERROR(Refresh());
  // The field number must be a real index into the schema: the -1 that FieldIndex gives for an
  // empty name has to be ruled out by the caller, here and in the other field reads.
  return codec::ReadInteger(layout_.schema.fields[static_cast<size_t>(field)], pos_.record.data(),
                            value);
}

Status Table::ReadDouble(int field, double* value) {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  XBASE_RETURN_IF_ERROR(Refresh());
  return codec::ReadDouble(layout_.schema.fields[static_cast<size_t>(field)], pos_.record.data(),
                           value);
}

Status Table::ReadText(int field, std::string* value) {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  XBASE_RETURN_IF_ERROR(Refresh());
  return codec::ReadText(layout_.schema.fields[static_cast<size_t>(field)], pos_.record.data(),
                         value);
}

// Hands out a pointer into the table's own buffer, not a copy, so it must not be kept across a
// later move or write. At end of file it points to a blank record.
Status Table::CurrentRecord(const char** record) {
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  XBASE_RETURN_IF_ERROR(Refresh());
  *record = pos_.record.data();
  return Status::Ok();
}

// Keeps the most recently used texts at the front; a ninth distinct text drops the one unused the
// longest. A text that fails to compile is kept too, with its error, so asking again does not
// compile it again. The pointer is good only while the entry stays in the list.
Table::CachedExpression* Table::Compiled(const std::string& text) {
  for (auto it = expressions_.begin(); it != expressions_.end(); ++it) {
    if (it->text == text) {
      if (it != expressions_.begin()) expressions_.splice(expressions_.begin(), expressions_, it);
      return &expressions_.front();
    }
  }
  CachedExpression entry;
  entry.text = text;
  entry.expression = Expression::Compile(text, layout_.schema, &entry.error);
  expressions_.push_front(std::move(entry));
  if (expressions_.size() > kExpressionCacheSize) expressions_.pop_back();
  return &expressions_.front();
}

Status Table::ExpressionType(const std::string& text, int* type) {
  CachedExpression* e = Compiled(text);
  *type = kExprInvalid;
  if (e->expression == nullptr) return Status::Fail(Failure::kBadArgument, e->error);
  switch (e->expression->Type()) {
    case ValueType::kCharacter:
      *type = kExprCharacter;
      break;
    case ValueType::kNumeric:
      *type = kExprNumeric;
      break;
    case ValueType::kLogical:
      *type = kExprLogical;
      break;
    case ValueType::kDate:
      *type = kExprDate;
      break;
    // An expression that compiles but has no valid type still returns Ok, with the type left at
    // kExprInvalid.
    case ValueType::kInvalid:
      break;
  }
  return Status::Ok();
}

Status Table::EvaluateLogical(const std::string& text, bool* value) {
  *value = false;
  CachedExpression* e = Compiled(text);
  if (e->expression == nullptr) return Status::Fail(Failure::kBadArgument, e->error);
  // Text and type are checked before the position is resolved, so a bad expression fails without
  // moving the table or reading from it.
  if (e->expression->Type() != ValueType::kLogical) {
    return Status::Fail(Failure::kBadArgument, "not a logical expression: " + text);
  }
  Expression* expression = e->expression.get();
  XBASE_RETURN_IF_ERROR(ResolvePendingTop());
  XBASE_RETURN_IF_ERROR(Refresh());
  *value = expression->EvaluateLogical(pos_.record.data());
  return Status::Ok();
}

}  // namespace xbase
