import { render } from '@testing-library/react';
import { listWindow } from './listWindow';
import { VirtualList } from './VirtualList';

describe('listWindow', () => {
  it.each([
    // scrollTop, viewport, rowHeight, count, start, end
    [0, 224, 28, 100, 0, 16],
    [1400, 224, 28, 100, 42, 66],
    [2576, 224, 28, 100, 84, 100],
    [0, 224, 28, 0, 0, 0],
    [0, 224, 0, 10, 0, 0],
    [0, 224, 28, 3, 0, 3],
    [5000, 168, 28, 20, 14, 20],
  ])('at %i in %i px of %i px rows over %i rows renders %i..%i', (top, viewport, row, count, start, end) => {
    expect(listWindow(top, viewport, row, count)).toEqual({ start, end });
  });

  it('takes its overscan', () => {
    expect(listWindow(1400, 224, 28, 100, 0)).toEqual({ start: 50, end: 58 });
  });
});

describe('VirtualList', () => {
  it('renders only the rows of its window, inside a spacer of the full height', () => {
    const items = Array.from({ length: 2000 }, (_, i) => `row ${i}`);
    const { container } = render(
      <VirtualList items={items} rowHeight={28} maxHeight={168} renderRow={(t) => <div key={t}>{t}</div>} />,
    );
    const spacer = container.querySelector<HTMLElement>('.v-spacer')!;
    expect(spacer.style.height).toBe('56000px');
    expect(container.querySelector('.v-window')!.children).toHaveLength(14);
    expect(container.querySelector<HTMLElement>('.v-list')!.style.maxHeight).toBe('168px');
  });
});
