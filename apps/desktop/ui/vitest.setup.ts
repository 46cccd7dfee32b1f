import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { memoryHost } from './src/host/memory';
import { setDoubleClickTime } from './src/shell/pointerGuards';

// The tests click as fast as jsdom runs; the browser tests check the double-click time.
setDoubleClickTime(0);

afterEach(() => {
  cleanup();
  memoryHost().reset();
});
