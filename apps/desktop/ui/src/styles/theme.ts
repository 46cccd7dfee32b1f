import { useEffect, useMemo, useState } from 'react';

export type Theme = 'light' | 'dark';

const LIGHT_QUERY = '(prefers-color-scheme: light)';

function lightQuery(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(LIGHT_QUERY) : null;
}

/** "light" and "dark" stand; anything else follows the system colour scheme. */
export function resolveTheme(preference: string): Theme {
  if (preference === 'light' || preference === 'dark') return preference;
  return lightQuery()?.matches ? 'light' : 'dark';
}

/**
 * The theme for a stored preference. While the preference is exactly "system" the system's
 * changes are followed; other unknown texts follow the system once, when they are set.
 */
export function useResolvedTheme(preference: string): Theme {
  const [systemChanges, setSystemChanges] = useState(0);

  useEffect(() => {
    if (preference !== 'system') return;
    const query = lightQuery();
    if (!query) return;
    const onChange = () => setSystemChanges((n) => n + 1);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [preference]);

  // eslint-disable-next-line react-hooks/exhaustive-deps -- systemChanges marks a change of the system scheme
  return useMemo(() => resolveTheme(preference), [preference, systemChanges]);
}
