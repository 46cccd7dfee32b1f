import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { TutorialOverlay } from './TutorialOverlay';

function Harness({ hotkey = 'Ctrl+Shift+K' }: { hotkey?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        help
      </button>
      <TutorialOverlay open={open} hotkey={hotkey} onClose={() => setOpen(false)} />
    </>
  );
}

const kicker = () => document.querySelector('.tutorial-kicker')?.textContent;

describe('TutorialOverlay', () => {
  afterEach(() => vi.useRealTimers());

  it('opens at 1 / 3 each time, steps by buttons, keys and dots, and ends with Got it', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByText('help'));
    expect(screen.getByRole('dialog', { name: 'Select archives' })).toHaveAttribute('aria-modal', 'true');
    expect(kicker()).toBe('1 / 3');
    expect(screen.getByRole('button', { name: 'Back' })).toBeDisabled();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(kicker()).toBe('1 / 3');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(screen.getByRole('heading', { name: 'Press your hotkey' })).toBeInTheDocument();
    expect([...document.querySelectorAll('.viz-key')].map((k) => k.textContent)).toEqual(['Ctrl', 'Shift', 'K']);
    await user.click(screen.getByRole('button', { name: 'Go to step 3', hidden: true }));
    expect(kicker()).toBe('3 / 3');
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
    expect(document.querySelector('.tutorial-dot.is-on')).toHaveAttribute('aria-label', 'Go to step 3');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByText('help'));
    expect(kicker()).toBe('1 / 3');
  });

  it('makes the slide anew only when the step changes', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByText('help'));
    const first = document.querySelector('.tutorial-slide');
    await user.click(screen.getByRole('button', { name: 'Go to step 1', hidden: true }));
    expect(document.querySelector('.tutorial-slide')).toBe(first);
    await user.click(screen.getByRole('button', { name: 'Next' }));
    expect(document.querySelector('.tutorial-slide')).not.toBe(first);
  });

  it('fades in on the next frame and closes 220 ms after a click on the scrim', async () => {
    render(<Harness />);
    fireEvent.click(screen.getByText('help'));
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(document.querySelector('.tutorial-layer')).toHaveClass('is-open');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(screen.getByRole('button', { name: 'Close tutorial' }));
    expect(document.querySelector('.tutorial-layer')).not.toHaveClass('is-open');
    act(() => vi.advanceTimersByTime(219));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
