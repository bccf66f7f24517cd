/*
 * Accounts for container memory by allocation site and prints the result as a table. Registering
 * or releasing a vector block first looks the block up in the vector statistics, which yields the
 * usage shared by its site, and then adjusts the live bytes and element counts there. A dump sorts
 * the usages with compare, sums them with add_to_total and prints rows between header and footer.
 * A block has to be registered before it is released, and the statistics objects are deleted by
 * exit handlers.
 */
#include "mem-stats.h"

#include "portability/hashtab.h"

#include <cstdlib>
#include <cstring>

// Indexed by allocation_origin, so the order must follow that enum.
const char *const allocation_origin_names[allocation_origin_count] = {
    "Hash tables", "Hash maps",  "Hash sets",      "Heap vectors",
    "Bitmaps",     "ZGC memory", "Allocation pool"};

const char *allocation_site::location_text(char (&buffer)[49]) const {
  const char *shown = file ? file : "<unknown>";
  // Only the part below the source tree's root is of interest.
  for (const char *p = shown; (p = std::strstr(p, "wox/")); p++)
    shown = p + 4;
  std::snprintf(buffer, sizeof buffer, "%s:%i (%s)", shown, line,
                function ? function : "<unknown>");
  return buffer;
}

// Hashes the pointers themselves, not the text they point to, which matches equal. Origin is left
// out: sites differing only in origin share a hash and are told apart by equal.
hashval_t allocation_site_hash::hash(const allocation_site *site) {
  hashval_t h = jenkins_lookup2_hash(&site->file, sizeof site->file, 0);
  h = jenkins_lookup2_hash(&site->function, sizeof site->function, h);
  uint32_t a = 0x9E3779B9, b = uint32_t(site->line), c = h;
  jenkins_lookup2_mix(a, b, c);
  return c;
}

bool allocation_site_hash::equal(const allocation_site *a, const allocation_site *b) {
  return a->file == b->file && a->function == b->function && a->line == b->line &&
         a->origin == b->origin;
}

void allocation_usage::register_overhead(uint64_t size) {
  allocated += size;
  times++;
  if (peak < allocated)
    peak = allocated;
}

void allocation_usage::release_overhead(uint64_t size) {
  // The counter is unsigned, so releasing more than is live would wrap to a huge value. The peak
  // stays as it was.
  wox_assert(allocated >= size);
  allocated -= size;
}

int allocation_usage::compare(const allocation_usage &a, const allocation_usage &b) {
  // Gives -1 when x is larger, so 5 sorts before 3. Comparing instead of subtracting avoids
  // wrapping and narrowing of 64-bit values.
  auto descending = [](uint64_t x, uint64_t y) { return (x < y) - (x > y); };
  if (int r = descending(a.allocated, b.allocated))
    return r;
  if (int r = descending(a.peak, b.peak))
    return r;
  return descending(a.times, b.times);
}

void vector_usage::register_overhead(uint32_t count, uint64_t size_of_element) {
  // The product is computed in 64 bits because the element size is; 3 elements of 8 bytes add 24
  // bytes here and 3 items below.
  allocation_usage::register_overhead(count * size_of_element);
  element_size = size_of_element;
  items += count;
  if (items_peak < items)
    items_peak = items;
}

void vector_usage::add_to_total(const vector_usage &usage) {
  // Peaks are not summed, as the footer prints none; the sums also serve as the denominators for
  // the percentages in dump_row.
  allocated += usage.allocated;
  times += usage.times;
  items += usage.items;
}

size_amount::size_amount(uint64_t bytes) {
  // Units change only at ten times their size, and division truncates: 10239 stays in bytes, 10240
  // becomes 10k, and 10485760 becomes 10M.
  if (bytes < 10 * 1024) {
    value = bytes;
    label = ' ';
  } else if (bytes < 10 * 1024 * 1024) {
    value = bytes / 1024;
    label = 'k';
  } else {
    value = bytes / (1024 * 1024);
    label = 'M';
  }
}

namespace {

// A share in percent; an empty total shares nothing.
double percent(uint64_t part, uint64_t total) {
  return total ? double(part) * 100 / double(total) : 0.0;
}

} // namespace

void vector_usage::dump_row(FILE *stream, const allocation_site &site,
                            const vector_usage &total) const {
  char location[49];
  const size_amount leak(allocated), peak_amount(peak), leak_items(items), peak_items(items_peak);
  std::fprintf(stream, "%-48s %10lu%10lu%c:%4.1f%%%9lu%c%10lu:%4.1f%%%10lu%c%10lu%c\n",
               site.location_text(location), (unsigned long)element_size, (unsigned long)leak.value,
               leak.label, percent(allocated, total.allocated), (unsigned long)peak_amount.value,
               peak_amount.label, (unsigned long)times, percent(times, total.times),
               (unsigned long)leak_items.value, leak_items.label, (unsigned long)peak_items.value,
               peak_items.label);
}

void vector_usage::dump_header(FILE *stream, const char *name) {
  std::fprintf(stream, "%-48s %10s%11s%16s%10s%17s%11s\n", name, "sizeof(T)", "Leak", "Peak",
               "Times", "Leak items", "Peak items");
}

void vector_usage::dump_footer(FILE *stream) const {
  const size_amount leak(allocated), count(times), leak_items(items);
  // Five letters plus width 64 end the leak at column 69, as in dump_row (48 + 1 + 10 + 10).
  std::fprintf(stream, "%s%64lu%c%25lu%c%16lu%c\n", "Total", (unsigned long)leak.value, leak.label,
               (unsigned long)count.value, count.label, (unsigned long)leak_items.value,
               leak_items.label);
}

namespace {

// Every vector block has this site: nothing records where a vector grew.
constexpr allocation_site vector_site = {nullptr, nullptr, 0, origin_heap_vector, false};

allocation_description<vector_usage> *make_vector_statistics() {
  std::atexit([] {
    delete vector_allocation_statistics;
    vector_allocation_statistics = nullptr;
  });
  return new allocation_description<vector_usage>();
}

} // namespace

allocation_description<vector_usage> *vector_allocation_statistics = make_vector_statistics();

namespace {

allocation_description<allocation_usage> *hash_table_statistics;

} // namespace

allocation_description<allocation_usage> &hash_table_allocation_statistics() {
  // The static's initializer runs once, on the first call, and registers the matching exit
  // handler. The pointer is kept outside so that the handler can clear it.
  static const bool made = [] {
    hash_table_statistics = new allocation_description<allocation_usage>();
    std::atexit([] {
      delete hash_table_statistics;
      hash_table_statistics = nullptr;
    });
    return true;
  }();
  (void)made;
  return *hash_table_statistics;
}

vector_usage *register_vector_overhead(const void *block, uint32_t count, uint64_t element_size) {
  // Every block is filed under the same site, so this usage holds the totals of all vectors.
  vector_usage *usage = vector_allocation_statistics->find_or_register(block, vector_site);
  usage->register_overhead(count, element_size);
  return usage;
}

uint64_t release_vector_overhead(const void *block, uint64_t size, uint32_t count, bool forget) {
  vector_usage *usage = vector_allocation_statistics->find_or_register(block, vector_site);
  usage->release_overhead(size);
  // Forgetting drops only the block's entry; the usage belongs to the site map and remains valid
  // for the lines below.
  if (forget)
    vector_allocation_statistics->forget(block);
  usage->items -= count;
  return usage->items;
}

void dump_vector_statistics() {
  vector_allocation_statistics->dump(origin_heap_vector);
}
