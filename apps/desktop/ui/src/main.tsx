import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PanelShell } from './shell/PanelShell';
import './styles/index.css';

function render(): void {
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(
    <StrictMode>
      <PanelShell />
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
