import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { memoryHost } from './src/host/memory';

afterEach(() => {
  cleanup();
  memoryHost().reset();
});
