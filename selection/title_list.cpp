#include "selection/title_list.h"

#include <algorithm>

#include "selection/system_filter.h"
#include "text/text_ops.h"

namespace qob {

std::string TitleEntryText(const TitleStore& store, std::int64_t index) {
  std::string text(store.Text(index, TextField::Title));
  text += ' ';
  std::string_view version = store.Text(index, TextField::Version);
  if (version != kMissingField) text += version;
  return text;
}

std::string ComposedDescription(const TitleStore& store, std::int64_t index) {
  std::string text = TitleEntryText(store, index);
  text += kCrLf;
  std::string_view subtitle = store.Text(index, TextField::Subtitle);
  if (subtitle != kMissingField) {
    text += subtitle;
    text += kCrLf;
  }
  text += kCrLf;
  text += store.Text(index, TextField::Description);
  return text;
}

std::string ProposedDestination(const TitleStore& store, std::int64_t index) {
  std::string destination = "C:\\";
  destination += store.Text(index, TextField::FileName);
  // The dot is looked for in the whole proposal, which holds none before the file name.
  std::size_t dot = destination.find('.');
  if (dot != std::string::npos) destination.resize(dot);
  return destination;
}

TitleDetails DetailsOf(const TitleStore& store, std::int64_t index) {
  return {std::string(store.Text(index, TextField::FileName)),
          store.Size(index, SizeField::ZippedKb).Text(),
          store.Size(index, SizeField::UnzippedKb).Text(),
          std::string(store.Text(index, TextField::Folder)),
          SystemNameForCode(store.Text(index, TextField::SystemCode)),
          ComposedDescription(store, index),
          ProposedDestination(store, index)};
}

void SortByEntryText(const TitleStore& store, std::vector<std::int64_t>& indexes) {
  // Building each entry text once keeps the sort at O(n log n) comparisons of ready texts.
  std::vector<std::pair<std::string, std::int64_t>> keyed;
  keyed.reserve(indexes.size());
  for (std::int64_t index : indexes) keyed.emplace_back(TitleEntryText(store, index), index);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return CompareEntryTexts(a.first, b.first) < 0; });
  for (std::size_t i = 0; i < keyed.size(); ++i) indexes[i] = keyed[i].second;
}

std::size_t SortedInsertPosition(const TitleStore& store, const std::vector<std::int64_t>& sorted, std::int64_t index) {
  std::string text = TitleEntryText(store, index);
  auto it = std::upper_bound(sorted.begin(), sorted.end(), text, [&store](const std::string& t, std::int64_t other) {
    return CompareEntryTexts(t, TitleEntryText(store, other)) < 0;
  });
  return static_cast<std::size_t>(it - sorted.begin());
}

}  // namespace qob
