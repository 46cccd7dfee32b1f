// Keeps the browser's zoom off the panel: Ctrl with the wheel, or with +, - or 0, does nothing.
(() => {
  const zoomKeys = new Set(['+', '-', '=', '_', '0']);
  addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { capture: true, passive: false });
  addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && zoomKeys.has(e.key)) e.preventDefault();
  }, { capture: true });
})();
