import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PanelRoot } from './shell/PanelRoot';
import './styles/index.css';

function render(): void {
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(
    <StrictMode>
      <PanelRoot />
    </StrictMode>,
  );
}

if (import.meta.env.DEV && !window.qt?.webChannelTransport) {
  // `npm run dev` without the desktop program: a scripted stand-in answers the page.
  void import('./host/demo').then(({ startDemoHost }) => {
    startDemoHost();
    render();
  });
} else {
  render();
}
