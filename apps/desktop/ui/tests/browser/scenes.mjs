// Event payloads of the browser tests, shaped as the native side sends them.
export const PHOTOS = { path: 'C:\\Users\\ana\\Downloads\\holiday-photos-2024.zip', format: 'zip', name: 'holiday-photos-2024.zip' };
export const TAXES = { path: 'C:\\Users\\ana\\Downloads\\tax-documents.rar', format: 'rar', name: 'tax-documents.rar' };

export function files(count, dir = 'photos') {
  const kinds = ['jpg', 'jpg', 'png', 'txt', 'pdf'];
  return Array.from({ length: count }, (_, i) => ({ path: `${dir}/img-${String(i).padStart(4, '0')}.${kinds[i % kinds.length]}`, size: 1000 + i }));
}

export function summaryOf(entries, { encrypted = false, fileCount = entries.length } = {}) {
  const counts = new Map();
  for (const e of entries) {
    const ext = e.path.slice(e.path.lastIndexOf('.') + 1);
    counts.set(ext, (counts.get(ext) ?? 0) + 1);
  }
  return {
    encrypted,
    extensions: [...counts].sort().map(([ext, count]) => ({ ext, count })),
    entryCount: entries.length,
    entries,
    truncated: entries.length < fileCount,
    fileCount,
  };
}

export const LOCKED = summaryOf([], { encrypted: true });

export function progressOf(index, total, fraction, archive, entry = null) {
  return {
    archive_index: index,
    archives_total: total,
    current_archive: archive,
    current_entry: entry,
    bytes_done: 0,
    bytes_total: null,
    fraction,
  };
}
